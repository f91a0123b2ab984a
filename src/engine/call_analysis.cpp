// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/call_analysis.h"

#include <algorithm>
#include <utility>

namespace veltrano::analysis {
namespace {

// Turns a line's changes into phases, calls and findings and hands them to the sink. Feed holds
// the newest change back in pending_ until the next change, AdvanceClock or Settle decides whether
// it was a signal or a glitch; Interpret then checks it against the system's rules, and Enter
// brings the call in progress up to date. Waits such as that for an answer run on the same input
// clock, not on real time. Times must not go backwards, and Finish comes last, since it takes the
// held change as it stands and ends a call still open.
constexpr std::array<std::string_view, kFindingKindCount> kFindingKindNames = {
    "undefined-code", "unexpected-transition", "glitch", "timing", "open-call", "gap", "line-alarm",
};
constexpr std::array<std::string_view, 2> kLineEventNames = {"blocking", "unblocking"};

}  // namespace

// The kind's value is the index, unchecked, so the names must stand in the enum's order.
std::string_view FindingKindName(FindingKind kind) {
  return kFindingKindNames[static_cast<int>(kind)];
}

std::string_view LineEventName(LineEventKind kind) {
  return kLineEventNames[static_cast<int>(kind)];
}

int Summary::FindingCount() const {
  int count = 0;
  for (int n : findings) count += n;
  return count;
}

void Summary::Add(const Summary& other) {
  changes += other.changes;
  calls += other.calls;
  answered += other.answered;
  not_answered += other.not_answered;
  busy += other.busy;
  open += other.open;
  blockings += other.blockings;
  conversation += other.conversation;
  metering_pulses += other.metering_pulses;
  for (int k = 0; k < kFindingKindCount; ++k) findings[k] += other.findings[k];
}

// Holds only digits already closed: the train still being gathered is in CallAnalysis::digit_. A
// train of more than ten pulses appears as kNoDigit.
std::string Call::DialledNumber() const {
  std::string dialled;
  for (const Digit& digit : digits) dialled.push_back(digit.value);
  return dialled;
}

std::int64_t Call::ConversationTime() const {
  if (!answer) return 0;
  // Without a recorded clear the call's end counts, so for such a call the result holds only once
  // EndCall has set `end`. Answered at 10 s and first cleared at 70 s gives 60 s, even if the line
  // is idle only at 75 s.
  return conversation_end.value_or(end) - *answer;
}

// The limits and the idle code are read through definition_, so that member must stay declared
// before them. The count starts one below first_call because each seizure increments it before
// using it.
CallAnalysis::CallAnalysis(SignallingType system, const Limits& limits, AnalysisSink& sink,
                           int first_call)
    : system_(system),
      definition_(SystemOf(system)),
      limits_(limits.UnderSystem(definition_.limits)),
      sink_(sink),
      idle_code_(definition_.idle_code),
      call_count_(first_call - 1) {}

Change::Change(const Observation& observation, std::int64_t interval_us, int input_line)
    : time(observation.time), interval(interval_us), line(input_line), observed(observation) {
  // A mark leaves code at 0, which is then no line state; Feed looks at the mark before it uses
  // the code.
  if (observation.kind == Observation::Kind::kMark) {
    mark = observation.mark() == MarkKind::kStop ? WatchMark::kStop : WatchMark::kStart;
  } else if (observation.kind == Observation::Kind::kLineBits) {
    code = LineCodeOf(observation.line());
  }
}

void CallAnalysis::Feed(const Change& change) {
  if (change.mark == WatchMark::kStop) return StopWatch(change.time);
  if (change.mark == WatchMark::kStart) return StartWatch(change.time);
  if (stopped_) StartWatch(change.time);  // a change with no start told: the watch is back
  seen_ = true;
  AdvanceClock(change.time);
  // AdvanceClock has already interpreted and cleared a change that stood the glitch limit, so one
  // still pending here was too short. With a limit of 5 ms, a change at 100 ms followed by one at
  // 104 ms is a glitch; followed by one at 105 ms it is a signal.
  if (pending_) Interpret(*pending_, change.time - pending_->time);  // it stood too short
  pending_ = change;
  // Until the new change the line stood in the phase reached so far, so the waits are checked up
  // to that moment, before the new change can end them.
  FindTimeouts(change.time);
}

void CallAnalysis::StopWatch(std::int64_t time) {
  if (stopped_) return;
  // A stop before any change has no state to settle and no call to end, but it is kept so that the
  // next start can tell the gap from it.
  if (!seen_) {
    seen_ = true;
    stopped_ = time;
    return;
  }
  AdvanceClock(time);
  Settle();  // the last change stood until the stop at least; how long after is not known
  // Findings carried from before the stop have been told already and must not be attached to the
  // first change after the gap.
  carried_.clear();
  EndOpenCall(time, "where the recording stops");
  stopped_ = time;
  phase_ = Phase::kUnknown;
  // The next change sets the state afresh, as the first change of an input does.
  synchronised_ = false;
  disturbed_ = false;
}

void CallAnalysis::StartWatch(std::int64_t time) {
  if (!seen_) return;  // the input's first start: nothing was seen before it
  if (!stopped_) StopWatch(pending_ ? pending_->time : last_time_);  // no stop was told
  const std::int64_t from = *stopped_;
  stopped_.reset();
  FindBetween(FindingKind::kGap, from,
              "the recording stopped for " + FormatMilliseconds(time - from) +
                  ": what the line did meanwhile is not known; it is taken as unknown until it "
                  "is idle again");
}

void CallAnalysis::FindBetween(FindingKind kind, std::int64_t time, std::string text) {
  Finding finding{kind, time, call_ ? std::optional<int>(call_->number) : std::nullopt,
                  std::move(text)};
  ++summary_.findings[static_cast<int>(finding.kind)];
  if (call_) call_->findings.push_back(finding);
  sink_.OnFinding(finding);
  // The sink has this finding already; the copy lets the next interpreted change show it too.
  // Interpret takes care not to tell or count it a second time.
  carried_.push_back(std::move(finding));
}

void CallAnalysis::AdvanceClock(std::int64_t time) {
  if (stopped_) return;  // nothing is watched
  if (pending_ && time - pending_->time >= limits_[Limit::kGlitch]) {
    // The state before it stood at least until the change; then the change is a signal.
    FindTimeouts(pending_->time);
    // Copied and cleared before it is interpreted, so that the check at the end of AdvanceClock
    // sees no pending change and runs the new phase's waits up to `time`.
    const Change change = *pending_;
    pending_.reset();
    Interpret(change, std::nullopt);
  }
  // While a change is still undecided, the state before it is known to have lasted only until that
  // change, so no wait may run out later than that.
  FindTimeouts(pending_ ? pending_->time : time);
}

void CallAnalysis::Settle() {
  if (pending_) {
    const Change change = *pending_;
    pending_.reset();
    Interpret(change, std::nullopt);
  }
}

std::vector<CallAnalysis::Due> CallAnalysis::Waits() const {
  std::vector<Due> due;
  auto await = [&](Wait wait, std::int64_t since, Limit limit) {
    // A wait already told, or whose limit is switched off, is left out; this also keeps
    // NextDecision from returning it again and again.
    if ((overdue_ & wait) != 0 || !limits_.IsOn(limit)) return;
    const LimitInfo& info = LimitTable()[static_cast<int>(limit)];
    std::string_view what;
    for (const OverdueWait& overdue : kOverdueWaits) {
      if (overdue.limit == limit) what = overdue.what;
    }
    due.push_back({since + limits_[limit], wait,
                   std::string(what) + " within the " + std::string(info.name) + " limit of " +
                       FormatMilliseconds(limits_[limit])});
  };
  if (phase_ == Phase::kBlocked) await(kAwaitUnblocking, blocked_since_, Limit::kBlocking);
  if (call_) {
    if (phase_ == Phase::kSeizure) await(kAwaitSeizureAck, call_->start, Limit::kSeizureAck);
    if (phase_ == Phase::kClearForward && call_->clear_forward) {
      await(kAwaitIdle, *call_->clear_forward, Limit::kReleaseGuard);
    }
    // An answer is no longer awaited once either side has cleared or B is busy, nor while the
    // phase is unknown, when an answer could not be recognised.
    if (!call_->answer && !call_->cleared_by && !call_->busy && phase_ != Phase::kUnknown) {
      await(kAwaitAnswer, call_->start, Limit::kAnswer);
    }
  }
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
  return due;
}

void CallAnalysis::FindTimeouts(std::int64_t known_until) {
  for (Due& timeout : Waits()) {
    // The list is sorted, so the first wait not yet passed ends the search. Reaching the limit
    // exactly is still in time: a wait due at 500 is found from 501 on, which is why NextDecision
    // adds 1.
    if (timeout.at >= known_until) break;
    overdue_ |= timeout.wait;
    FindBetween(FindingKind::kTiming, timeout.at, std::move(timeout.text));
  }
}

std::optional<std::int64_t> CallAnalysis::NextDecision() const {
  if (stopped_) return std::nullopt;
  // The last change is decided first; a wait runs out only behind it.
  if (pending_) return pending_->time + limits_[Limit::kGlitch];
  const std::vector<Due> due = Waits();
  if (due.empty()) return std::nullopt;
  return due.front().at + 1;  // overdue once the clock has passed it
}

const Summary& CallAnalysis::Finish() {
  // How long the last state stands is not known: it is taken as it is.
  Settle();
  carried_.clear();
  EndOpenCall(last_time_, "at the end of the input");
  return summary_;
}

void CallAnalysis::EndOpenCall(std::int64_t time, std::string_view where) {
  if (!call_) return;
  findings_.clear();
  Find(FindingKind::kOpenCall, time,
       "call " + std::to_string(call_->number) + " is still open " + std::string(where) + ", in " +
           std::string(PhaseName(phase_)));
  for (const Finding& finding : findings_) sink_.OnFinding(finding);
  // The finding carries the time of the stop, but the call ends at the last interpreted change,
  // the last moment its state was seen to alter.
  EndCall(last_time_, true);
}

std::string CallAnalysis::CodeText(LineCode code) const {
  std::string text = "code " + std::to_string(code);
  // HasMeaning is asked first because the code is then used as an index into the meanings.
  if (definition_.HasMeaning(code)) {
    text += " (" + std::string(definition_.meanings[static_cast<std::size_t>(code)]) + ")";
  }
  return text;
}

void CallAnalysis::Find(FindingKind kind, std::int64_t time, std::string text) {
  Finding finding{kind, time, call_ ? std::optional<int>(call_->number) : std::nullopt,
                  std::move(text)};
  ++summary_.findings[static_cast<int>(kind)];
  if (call_) call_->findings.push_back(finding);
  findings_.push_back(std::move(finding));
}

// `stood` is given only for a change that was cut short by the next one; without it the change is
// taken as a signal, whatever its length.
void CallAnalysis::Interpret(const Change& change, std::optional<std::int64_t> stood) {
  // The timeouts found since the change before stand with this change too (already told).
  findings_.swap(carried_);
  carried_.clear();
  // Findings before this index were told by FindBetween; only those added from here on go to
  // OnFinding below.
  const std::size_t told = findings_.size();
  line_event_.reset();
  ++summary_.changes;
  const std::int64_t time = change.time;
  const LineCode code = change.code;
  const bool glitch = stood && *stood < limits_[Limit::kGlitch];
  if (glitch) {
    // Short states one after another (a glitch and the rest of the state it broke, a bounce)
    // are one disturbance, told once.
    if (!disturbed_) {
      Find(FindingKind::kGlitch, time,
           CodeText(code) + " stood " + FormatMilliseconds(*stood) + ", shorter than the glitch " +
               "limit of " + FormatMilliseconds(limits_[Limit::kGlitch]) + ": not a signal");
    }
  } else if (!synchronised_) {
    synchronised_ = true;
    accepted_ = code;
    // The phase is set without Enter, so the first change starts no call and no line event. Any
    // code but idle leaves the phase unknown, since what led to it was not seen.
    phase_ = code == idle_code_ ? Phase::kIdle : Phase::kUnknown;
    if (!definition_.HasMeaning(code)) {
      Find(FindingKind::kUndefinedCode, time, CodeText(code) + " has no meaning in this system");
    }
  } else if (code != accepted_) {
    if (!definition_.HasMeaning(code)) {
      // The phase and accepted_ stay as they were, so when the line returns to the accepted code,
      // nothing has changed for the call.
      Find(FindingKind::kUndefinedCode, time, CodeText(code) + " has no meaning in this system");
    } else if (phase_ == Phase::kUnknown) {
      // Out of step with the rules: the idle line puts the analysis back in step.
      if (code == idle_code_) Enter(Phase::kIdle, time);
      accepted_ = code;
    } else if (const Transition* rule = RuleOf(definition_, phase_, code)) {
      Enter(rule->to, time);
      accepted_ = code;
    } else {
      Find(FindingKind::kUnexpectedTransition, time,
           CodeText(code) + " is not expected in " + std::string(PhaseName(phase_)));
      // The finding above is made first because its text names the phase being left. A call in
      // progress stays open through the unknown phase and ends when the line is idle.
      Enter(code == idle_code_ ? Phase::kIdle : Phase::kUnknown, time);
      accepted_ = code;
    }
  }
  disturbed_ = glitch;
  last_time_ = time;

  const std::optional<int> number = call_ ? std::optional<int>(call_->number) : std::nullopt;
  // Read after Enter, the number covers both the change that begins a call and the one that ends
  // it. The findings are a view of findings_, which the next change replaces, so a sink that keeps
  // them must copy them.
  sink_.OnChange({change, phase_, number, glitch, findings_});
  for (std::size_t f = told; f < findings_.size(); ++f) sink_.OnFinding(findings_[f]);
  if (line_event_) sink_.OnLineEvent(*line_event_);
  if (call_ && phase_ == Phase::kIdle) EndCall(time, false);
}

void CallAnalysis::CloseDigit() {
  if (!digit_) return;
  const int pulses = static_cast<int>(digit_->pulses.size());
  // A train without a completed pulse is dropped: a break that turns into a clear instead of
  // closing again is not a digit. Three completed pulses give '3', ten give '0'.
  if (pulses > 0) {
    if (pulses < kPulsesOfDigitZero) {
      digit_->value = static_cast<char>('0' + pulses);
    } else if (pulses == kPulsesOfDigitZero) {
      digit_->value = '0';
    } else {
      digit_->value = kNoDigit;
      Find(FindingKind::kTiming, digit_->pulses.back().end,
           "a digit train of " + std::to_string(pulses) + " pulses is no digit");
    }
    if (call_) call_->digits.push_back(std::move(*digit_));
  }
  digit_.reset();
}

void CallAnalysis::Enter(Phase to, std::int64_t time) {
  const Phase from = phase_;
  // A rule that keeps the phase (the code changed, the phase stands): its span goes on.
  if (to == from) return;
  // The old span is closed before a new call can begin, and phase_ changes only at the end, after
  // the steps have worked from both phases.
  if (call_ && !call_->phases.empty()) call_->phases.back().end = time;

  StartCallOrLineEvent(from, to, time);
  if (call_) {
    Call& call = *call_;
    TimeSeizureAck(call, to, time);
    TimeDigits(from, to, time);
    TimeAnswerAndMetering(call, from, to, time);
    RecordClears(call, to, time);
    if (to == Phase::kIdle) {
      GuardRelease(call, from, time);
    } else {
      call.phases.push_back({to, time, time});
    }
  }
  phase_ = to;
}

void CallAnalysis::StartCallOrLineEvent(Phase from, Phase to, std::int64_t time) {
  if (to == Phase::kSeizure && !call_) {
    call_.emplace();
    call_->number = ++call_count_;
    call_->start = time;
    // Calling an empty std::function throws, so a program that names no calls leaves the id empty.
    if (ids_) call_->id = ids_(time);
    overdue_ = 0;
  }
  if (to == Phase::kBlocked) {
    line_event_ = LineEvent{LineEventKind::kBlocking, time};
    ++summary_.blockings;
    blocked_since_ = time;
    overdue_ &= ~kAwaitUnblocking;
  }
  if (from == Phase::kBlocked && to == Phase::kIdle) {
    line_event_ = LineEvent{LineEventKind::kUnblocking, time};
  }
}

// A late acknowledgement was told when its limit passed (FindTimeouts).
void CallAnalysis::TimeSeizureAck(Call& call, Phase to, std::int64_t time) {
  if (to != Phase::kSeizureAck || call.seizure_ack) return;
  call.seizure_ack = time - call.start;
}

// Decadic pulses: a break (to kPulse), then its make (back to kDialling).
void CallAnalysis::TimeDigits(Phase from, Phase to, std::int64_t time) {
  if (to == Phase::kPulse) {
    if (from == Phase::kDialling && digit_) {
      const std::int64_t make = time - make_start_;
      // A make this long separates two digits, so it ends the train instead of being measured as a
      // make within it. The last digit has no such successor and is closed when dialling is left.
      if (make >= limits_[Limit::kInterDigit]) {
        CloseDigit();
      } else if (make < limits_[Limit::kMakeMin] || make > limits_[Limit::kMakeMax]) {
        Find(FindingKind::kTiming, time,
             "decadic make of " + FormatMilliseconds(make) + ", outside " +
                 FormatMilliseconds(limits_[Limit::kMakeMin]) + " to " +
                 FormatMilliseconds(limits_[Limit::kMakeMax]));
      }
    }
    if (!digit_) digit_.emplace();
    break_start_ = time;
  }
  if (from == Phase::kPulse && to == Phase::kDialling && digit_) {
    const std::int64_t width = time - break_start_;
    if (width < limits_[Limit::kBreakMin] || width > limits_[Limit::kBreakMax]) {
      Find(FindingKind::kTiming, time,
           "decadic break of " + FormatMilliseconds(width) + ", outside " +
               FormatMilliseconds(limits_[Limit::kBreakMin]) + " to " +
               FormatMilliseconds(limits_[Limit::kBreakMax]));
    }
    digit_->pulses.push_back({break_start_, time});
    make_start_ = time;
  }
  if (IsDialling(from) && !IsDialling(to)) CloseDigit();
}

void CallAnalysis::TimeAnswerAndMetering(Call& call, Phase from, Phase to, std::int64_t time) {
  if (to == Phase::kAnswer && !call.answer) call.answer = time;
  if (to == Phase::kMetering) call.metering.push_back({time, time});
  if (from == Phase::kMetering && to == Phase::kAnswer && !call.metering.empty()) {
    call.metering.back().end = time;
    const std::int64_t width = time - call.metering.back().start;
    if (width > limits_[Limit::kMeteringPulse]) {
      Find(FindingKind::kTiming, time,
           "metering pulse of " + FormatMilliseconds(width) + ", longer than " +
               FormatMilliseconds(limits_[Limit::kMeteringPulse]));
    }
  }
}

void CallAnalysis::RecordClears(Call& call, Phase to, std::int64_t time) {
  if (to == Phase::kBusy) call.busy = true;
  if (to == Phase::kForcedRelease) call.forced_release = true;
  // A forced release of B before any answer frees B for the call (a toll call on a busy B):
  // no clear.
  const bool frees_b = to == Phase::kForcedRelease && !call.answer;
  if ((IsClearByA(to) && !frees_b) || IsClearByB(to)) {
    // The first clear decides who cleared and when the conversation ended; later ones change
    // neither. If B clears at 70 s and A at 75 s, the call is cleared by B at 70 s, with its
    // clear-forward at 75 s.
    if (!call.cleared_by) call.cleared_by = IsClearByB(to) ? kClearedByB : kClearedByA;
    if (call.answer && !call.conversation_end) call.conversation_end = time;
  }
  if (to == Phase::kClearForward && !call.clear_forward) call.clear_forward = time;
}

// The line is idle again: after the clear-forward, the release guard has come (a late one was
// told when its limit passed).
void CallAnalysis::GuardRelease(Call& call, Phase from, std::int64_t time) {
  if (from == Phase::kClearForward && call.clear_forward) {
    call.release_guard = time - *call.clear_forward;
  } else if (from != Phase::kUnknown && !call.clear_forward) {
    // Straight back to idle: A cleared forward, and the idle line is the release guard.
    call.clear_forward = time;
    if (!call.cleared_by) call.cleared_by = kClearedByA;
    if (call.answer && !call.conversation_end) call.conversation_end = time;
  }
}

void CallAnalysis::EndCall(std::int64_t time, bool open) {
  // Must come while call_ still exists, because the digit is appended to it. Likewise `end` is set
  // before ConversationTime is added to the summary.
  CloseDigit();
  Call& call = *call_;
  call.end = time;
  call.open = open;
  if (!call.phases.empty() && open) call.phases.back().end = time;
  ++summary_.calls;
  if (open) ++summary_.open;
  // An open call counts here as well, so calls is the sum of answered and not_answered.
  if (call.answer) {
    ++summary_.answered;
  } else {
    ++summary_.not_answered;
  }
  if (call.busy) ++summary_.busy;
  summary_.conversation += call.ConversationTime();
  summary_.metering_pulses += static_cast<int>(call.metering.size());
  // The call is destroyed right after this, so a sink that keeps it needs its own copy.
  sink_.OnCall(call);
  call_.reset();
}

}  // namespace veltrano::analysis
