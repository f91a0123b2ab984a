// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting a picture out of what the analysis found.
#include "diagram/picture_collector.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace veltrano::diagram {

// Stores timed changes, findings and calls as they arrive, and later cuts a picture out of them.
// Change, Finding and Call queue what falls in the kept window, from_ to to_. When one call is
// wanted, that window stays open at both ends until Call delivers the call, and Change trims the
// queues until the call begins. Overflow empties the queues for good and leaves only counts. Build
// clips the queues to a selection without altering them, and ParseDiagramTime turns typed times
// into microseconds.
PictureCollector::PictureCollector(PictureTitle title, DiagramSelection keep,
                                   std::size_t most_changes)
    : title_(std::move(title)), call_(keep.call), most_changes_(most_changes) {
  if (!call_) {
    from_ = keep.from.value_or(kEver);
    to_ = keep.to.value_or(kNever);
  }
}

void PictureCollector::Change(Micros time, LineCode code, std::string_view phase,
                              std::optional<int> call) {
  if (!first_) first_ = time;
  last_ = time;
  // A higher number counts too, so trimming also stops when the wanted call brought no change of
  // its own.
  if (call_ && call && *call >= *call_) call_begun_ = true;
  if (time > to_) {
    // Past the window: only the first change after it, where the window's last phase ends.
    if (!after_kept_ && !overfull_) {
      after_kept_ = true;
      changes_.push_back({time, code, PhaseIndex(phase)});
    }
    return;
  }
  if (overfull_) {
    if (time > from_) ++overfull_->changes;
    return;
  }
  const PhasedChange change{time, code, PhaseIndex(phase)};
  // With from_ at 100, changes at 40 and 70 leave one entry, the one at 70; a change at 120 is
  // then appended after it.
  if (time <= from_ && !changes_.empty() && changes_.back().time <= from_) {
    changes_.back() = change;  // before the window only the code in force at its start counts
  } else {
    changes_.push_back(change);
  }
  if (call_ && !call_begun_) {
    DropBefore(time - kCallMargin);  // the call, not begun yet, starts at this change or later
  } else if (changes_.size() - (changes_.front().time <= from_ ? 1 : 0) > most_changes_) {
    Overflow();
  }
}

// Names are stored once and never removed, so the index in a kept change stays valid after
// trimming. The search is linear, and the index has to fit in 16 bits.
std::uint16_t PictureCollector::PhaseIndex(std::string_view phase) {
  const auto known = std::find(phase_names_.begin(), phase_names_.end(), phase);
  if (known != phase_names_.end()) return static_cast<std::uint16_t>(known - phase_names_.begin());
  phase_names_.emplace_back(phase);
  return static_cast<std::uint16_t>(phase_names_.size() - 1);
}

// The front change goes only when its successor is at or before the horizon too. With changes at
// 10, 20 and 50 and a horizon of 30, the one at 10 goes and the one at 20 stays, because its code
// still holds at 30.
void PictureCollector::DropBefore(Micros horizon) {
  while (changes_.size() >= 2 && changes_[1].time <= horizon) changes_.pop_front();
  while (!findings_.empty() && findings_.front().time < horizon) findings_.pop_front();
  while (!calls_.empty() && calls_.front().end < horizon) calls_.pop_front();
}

void PictureCollector::Overflow() {
  Overfull held;
  // The tally has to be taken before the queues are cleared below.
  for (const PhasedChange& change : changes_) held.changes += change.time > from_ ? 1 : 0;
  held.calls = static_cast<int>(calls_.size());
  overfull_ = held;
  changes_.clear();
  findings_.clear();
  calls_.clear();
}

void PictureCollector::Finding(Micros time, std::string text) {
  if (overfull_ || time < from_ || time > to_) return;
  findings_.push_back({time, std::move(text)});
}

void PictureCollector::Call(CollectedCall call) {
  if (call_ && call.number >= *call_) call_begun_ = true;
  if (call_ && call.number == *call_) {
    // The call is complete: from now on its picture is a window like any other.
    call_seen_ = true;
    // A call from 10 s to 25 s gives a window from 9 s to 26 s.
    from_ = call.start - kCallMargin;
    to_ = call.end + kCallMargin;
    if (!overfull_) DropBefore(from_);
  }
  if (!InWindow(call.start, call.end)) return;
  if (overfull_) {
    ++overfull_->calls;
    return;
  }
  calls_.push_back(std::move(call));
}

bool PictureCollector::HasCall(int number) const {
  // The flag outlasts an overflow, so the wanted call is still reported when calls_ has been
  // emptied.
  if (call_ == number && call_seen_) return true;
  return std::any_of(calls_.begin(), calls_.end(),
                     [number](const CollectedCall& c) { return c.number == number; });
}

std::optional<Overfull> PictureCollector::TooFull() const { return overfull_; }

std::optional<Picture> PictureCollector::Build(const DiagramSelection& selection) const {
  if (!first_ || overfull_ || changes_.empty()) return std::nullopt;
  const Micros first = *first_;
  // The last code has no later change to end it, so it is given one margin's length.
  const Micros last = last_ + kCallMargin;
  Picture picture;
  picture.title = title_;
  Micros from = first;
  Micros to = last;
  if (selection.call) {
    const auto call = std::find_if(calls_.begin(), calls_.end(), [&](const CollectedCall& c) {
      return c.number == *selection.call;
    });
    if (call == calls_.end()) return std::nullopt;
    from = call->start - kCallMargin;
    to = call->end + kCallMargin;
    picture.title.call = call->number;
    picture.title.digits = call->digits;
    picture.title.start = call->start;
  } else {
    if (selection.from) from = *selection.from;
    if (selection.to) to = *selection.to;
    if (to <= from || to <= first || from >= last) return std::nullopt;
  }
  // With the first change at 5.0 s and a call starting at 5.4 s, the picture begins at 5.0 s and
  // not at 4.4 s.
  from = std::max(from, first);
  to = std::min(to, last);
  if (!selection.call) picture.title.start = from;
  picture.from = from;
  picture.to = to;

  // The lanes, and the phases from each change to the next, joined where the name repeats.
  picture.initial_code = changes_.front().code;
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    const PhasedChange& change = changes_[i];
    const std::string& phase = phase_names_[change.phase];
    const Micros next = i + 1 < changes_.size() ? changes_[i + 1].time : last;
    if (change.time <= from) picture.initial_code = change.code;
    if (change.time > from && change.time <= to)
      picture.changes.push_back({change.time, change.code});
    // A phase from 2 to 9 in a picture from 5 to 8 is cut to 5 to 8. One wholly outside gets an
    // end at or before its start and is skipped, and an empty name leaves a gap.
    const Micros start = std::max(change.time, from);
    const Micros end = std::min(next, to);
    if (end <= start || phase.empty()) continue;
    if (!picture.phases.empty() && picture.phases.back().name == phase &&
        picture.phases.back().end == start) {
      picture.phases.back().end = end;
    } else {
      picture.phases.push_back({start, end, phase});
    }
  }
  for (const FindingMark& finding : findings_) {
    if (finding.time >= from && finding.time <= to) picture.findings.push_back(finding);
  }
  for (const CollectedCall& call : calls_) {
    if (call.end < from || call.start > to) continue;
    picture.calls.push_back({call.start, call.end, call.number});
    for (const DigitMark& train : call.trains) {
      if (train.end >= from && train.start <= to) picture.digits.push_back(train);
    }
    // Pulses are counted before the window test, so a window that shows only the third pulse still
    // labels it 3.
    int count = 0;
    for (const CollectedCall::Pulse& pulse : call.metering) {
      ++count;
      if (pulse.end >= from && pulse.start <= to)
        picture.metering.push_back({pulse.start, pulse.end, count});
    }
  }
  // The title names a call only when it is the sole one in the picture and lies wholly inside; a
  // call cut at either edge leaves the window's start as the title's time.
  if (!selection.call && picture.calls.size() == 1 && picture.calls.front().start >= from &&
      picture.calls.front().end <= to) {
    const CollectedCall& only = *std::find_if(
        calls_.begin(), calls_.end(),
        [&](const CollectedCall& c) { return c.number == picture.calls.front().number; });
    picture.title.call = only.number;
    picture.title.digits = only.digits;
    picture.title.start = only.start;  // the title's time is the call's, as with --call
  }
  return picture;
}

namespace {

// Reads a whole number of exactly `digits` digits at `at`, moving on.
std::optional<int> Digits(std::string_view text, std::size_t& at, std::size_t digits) {
  // The position moves only on success, so a failed read leaves it where it was.
  if (at + digits > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = text[at + i];
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += digits;
  return value;
}

bool Expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

bool DiagramTimeHasDate(std::string_view text) {
  constexpr std::size_t kDateLength = 10;  // YYYY-MM-DD
  return text.size() > kDateLength && (text[kDateLength] == 'T' || text[kDateLength] == ' ');
}

std::optional<Micros> ParseDiagramTime(std::string_view text,
                                       const std::chrono::year_month_day& date, Micros day_of) {
  std::size_t at = 0;
  Micros midnight = day_of - day_of % kMicrosecondsPerDay;
  if (DiagramTimeHasDate(text)) {
    const auto year = Digits(text, at, 4);
    if (!year || !Expect(text, at, '-')) return std::nullopt;
    const auto month = Digits(text, at, 2);
    if (!month || !Expect(text, at, '-')) return std::nullopt;
    const auto day = Digits(text, at, 2);
    if (!day) return std::nullopt;
    // The position is 10 here, on the T or blank that DiagramTimeHasDate has already checked.
    ++at;
    const std::chrono::year_month_day given{
        std::chrono::year{*year} / static_cast<unsigned>(*month) / static_cast<unsigned>(*day)};
    if (!given.ok() || !date.ok()) return std::nullopt;
    // A date two days after `date` gives 48 hours, and an earlier one gives a negative time.
    midnight =
        (std::chrono::sys_days(given) - std::chrono::sys_days(date)).count() * kMicrosecondsPerDay;
  }
  const auto hours = Digits(text, at, 2);
  if (!hours || *hours > 23 || !Expect(text, at, ':')) return std::nullopt;
  const auto minutes = Digits(text, at, 2);
  if (!minutes || *minutes > 59) return std::nullopt;
  Micros time = midnight + *hours * kMicrosecondsPerHour + *minutes * kMicrosecondsPerMinute;
  if (at == text.size()) return time;
  if (!Expect(text, at, ':')) return std::nullopt;
  const auto seconds = Digits(text, at, 2);
  if (!seconds || *seconds > 59) return std::nullopt;
  time += *seconds * kMicrosecondsPerSecond;
  if (at == text.size()) return time;
  // A point needs one to six decimals after it: "12:00:00." is refused, and so is a seventh
  // decimal.
  if (!Expect(text, at, '.') || at == text.size() || text.size() - at > 6) return std::nullopt;
  const std::size_t decimals = text.size() - at;
  const auto fraction = Digits(text, at, decimals);
  if (!fraction) return std::nullopt;
  Micros scale = 1;
  // ".25" reads as 25 with two decimals, so the scale grows four times to 10000 and the result is
  // 250000 microseconds.
  for (std::size_t i = decimals; i < 6; ++i) scale *= 10;
  return time + *fraction * scale;
}

}  // namespace veltrano::diagram
