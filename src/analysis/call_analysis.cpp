// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/call_analysis.h"

#include <utility>

namespace veltrano::analysis {
namespace {

// Indexed by the numeric value of FindingKind, so the names must stand in the order of the
// enumerators; a kind left without one here would get an empty name.
constexpr std::array<std::string_view, kFindingKindCount> kFindingKindNames = {
    "undefined-code", "unexpected-transition", "glitch", "timing", "open-call", "line-alarm",
};
constexpr std::array<std::string_view, 2> kLineEventNames = {"blocking", "unblocking"};

}  // namespace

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

// Adds up the summaries of several inputs; a counter added to Summary has to be added here too, or
// the total loses it.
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

// Only closed digits are in the list, so a train still running is missing. Trains of 3, 10 and 12
// pulses read "30?".
std::string Call::DialledNumber() const {
  std::string dialled;
  for (const Digit& digit : digits) dialled.push_back(digit.value);
  return dialled;
}

// Without a recorded clear this falls back on `end`, which is set only in EndCall; for an answered
// call still in progress without a clear the result has no meaning yet.
std::int64_t Call::ConversationTime() const {
  if (!answer) return 0;
  return conversation_end.value_or(end) - *answer;
}

// The count starts one below first_call because a seizure increments it before use: with
// first_call 5 it starts at 4 and the first call is number 5. The sink is kept by reference and
// must outlive the analysis.
CallAnalysis::CallAnalysis(SignallingType system, const Limits& limits, AnalysisSink& sink,
                           int first_call)
    : system_(system),
      limits_(limits),
      sink_(sink),
      idle_code_(IdleCode(system)),
      call_count_(first_call - 1) {}

// Works one change behind: how long a state stood is known only when the next change comes. With a
// glitch limit of 5 ms, changes at 100000 and 103000 stood 3000 microseconds apart, so the first
// is a glitch; one that stood exactly 5000 is not.
void CallAnalysis::Feed(const Change& change) {
  if (pending_) {
    const std::int64_t stood = change.time - pending_->time;
    Interpret(*pending_, stood < limits_[Limit::kGlitch] ? std::optional(stood) : std::nullopt);
  }
  pending_ = change;
}

void CallAnalysis::Settle() {
  if (pending_) {
    Interpret(*pending_, std::nullopt);
    // Emptied so that the next Feed or Finish does not interpret the same change again.
    pending_.reset();
  }
}

const Summary& CallAnalysis::Finish() {
  // How long the last state stands is not known: it is taken as it is.
  Settle();
  if (call_) {
    // The last change's findings have already gone to the sink; left in the list, they would be
    // sent a second time with the open-call finding.
    findings_.clear();
    Find(FindingKind::kOpenCall, last_time_,
         "call " + std::to_string(call_->number) + " is still open at the end of the input, in " +
             std::string(PhaseName(phase_)));
    for (const Finding& finding : findings_) sink_.OnFinding(finding);
    EndCall(last_time_, true);
  }
  return summary_;
}

std::string CallAnalysis::CodeText(LineCode code) const {
  std::string text = "code " + std::to_string(code);
  if (HasMeaning(system_, code)) text += " (" + std::string(Meaning(system_, code)) + ")";
  return text;
}

// Counts the finding once but files it twice: in the call, for OnCall, and in findings_, for the
// change being interpreted. The call's copy has to be made before the move empties the text.
void CallAnalysis::Find(FindingKind kind, std::int64_t time, std::string text) {
  Finding finding{kind, time, call_ ? std::optional<int>(call_->number) : std::nullopt,
                  std::move(text)};
  ++summary_.findings[static_cast<int>(kind)];
  if (call_) call_->findings.push_back(finding);
  findings_.push_back(std::move(finding));
}

// Decides what one change means, then reports it. At most one branch moves the phase; a change
// back to the accepted code takes none of them and is only passed on.
void CallAnalysis::Interpret(const Change& change, std::optional<std::int64_t> glitch) {
  findings_.clear();
  line_event_.reset();
  ++summary_.changes;
  std::optional<Call> ended;
  const std::int64_t time = change.time;
  const LineCode code = change.code;
  // A glitch leaves accepted_ and phase_ alone. If the line stands on code 9, flickers to 13 and
  // returns to 9, the return equals accepted_ and causes no transition.
  if (glitch) {
    Find(FindingKind::kGlitch, time,
         CodeText(code) + " stood " + FormatMilliseconds(*glitch) + ", shorter than the glitch " +
             "limit of " + FormatMilliseconds(limits_[Limit::kGlitch]) + ": not a signal");
  } else if (!synchronised_) {
    // The first state that is no glitch is set directly, not through Enter, so it begins no call
    // and raises no line event. Any code but idle gives kUnknown: a call already under way is not
    // counted.
    synchronised_ = true;
    accepted_ = code;
    phase_ = code == idle_code_ ? Phase::kIdle : Phase::kUnknown;
    if (!HasMeaning(system_, code)) {
      Find(FindingKind::kUndefinedCode, time, CodeText(code) + " has no meaning in this system");
    }
  } else if (code != accepted_) {
    // An undefined code does not become the accepted one here, so the phase stands and the next
    // code is judged against the last one that had a meaning.
    if (!HasMeaning(system_, code)) {
      Find(FindingKind::kUndefinedCode, time, CodeText(code) + " has no meaning in this system");
    } else if (phase_ == Phase::kUnknown) {
      // Out of step with the rules: the idle line puts the analysis back in step.
      if (code == idle_code_) Enter(Phase::kIdle, time);
      accepted_ = code;
    } else if (const std::optional<Phase> next = NextPhase(system_, phase_, code)) {
      Enter(*next, time);
      accepted_ = code;
    } else {
      // Found before Enter because the text names the old phase. Entering kUnknown keeps a call in
      // progress; it ends when the idle code comes.
      Find(FindingKind::kUnexpectedTransition, time,
           CodeText(code) + " is not expected in " + std::string(PhaseName(phase_)));
      Enter(code == idle_code_ ? Phase::kIdle : Phase::kUnknown, time);
      accepted_ = code;
    }
  }
  last_time_ = time;

  // Read after Enter and before EndCall, so that the seizure already carries its new call's number
  // and the idle change still carries that of the call it ends.
  const std::optional<int> number = call_ ? std::optional<int>(call_->number) : std::nullopt;
  // The sink gets a view of findings_, which the next change clears; it must copy what it wants to
  // keep.
  sink_.OnChange({change, phase_, number, glitch.has_value(), findings_});
  for (const Finding& finding : findings_) sink_.OnFinding(finding);
  if (line_event_) sink_.OnLineEvent(*line_event_);
  if (call_ && phase_ == Phase::kIdle) EndCall(time, false);
}

// Turns the pulse count into a character: 7 pulses give '7', 10 give '0', 11 give '?' and a timing
// finding at the end of the last pulse. A train whose first break never ended in a make has no
// pulses and is dropped.
void CallAnalysis::CloseDigit() {
  if (!digit_) return;
  const int pulses = static_cast<int>(digit_->pulses.size());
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
  // A span is pushed with its end equal to its start; the next change of phase puts the real end
  // in.
  if (call_ && !call_->phases.empty()) call_->phases.back().end = time;

  // Comes before the steps of the call, so that a new call gets the seizure as its first phase.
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
  // A seizure met while a call is still held, as after an unexpected transition, goes on in that
  // call.
  if (to == Phase::kSeizure && !call_) {
    call_.emplace();
    call_->number = ++call_count_;
    call_->start = time;
  }
  if (to == Phase::kBlocked) {
    line_event_ = LineEvent{LineEventKind::kBlocking, time};
    ++summary_.blockings;
  }
  if (from == Phase::kBlocked && to == Phase::kIdle) {
    line_event_ = LineEvent{LineEventKind::kUnblocking, time};
  }
}

void CallAnalysis::TimeSeizureAck(Call& call, Phase to, std::int64_t time) {
  // Only the first acknowledgement is timed; a delay equal to the limit passes.
  if (to != Phase::kSeizureAck || call.seizure_ack) return;
  call.seizure_ack = time - call.start;
  if (*call.seizure_ack > limits_[Limit::kSeizureAck]) {
    Find(FindingKind::kTiming, time,
         "seizure acknowledged after " + FormatMilliseconds(*call.seizure_ack) +
             ", more than the seizure-ack limit of " +
             FormatMilliseconds(limits_[Limit::kSeizureAck]));
  }
}

// Decadic pulses: a break (to kPulse), then its make (back to kDialling).
void CallAnalysis::TimeDigits(Phase from, Phase to, std::int64_t time) {
  if (to == Phase::kPulse) {
    // A make can be judged only when the next break ends it. With makes of 25 to 55 ms allowed and
    // an inter-digit limit of 200 ms, 40 ms continues the digit, 90 ms continues it with a
    // finding, and 300 ms closes it and starts another.
    if (from == Phase::kDialling && digit_) {
      const std::int64_t make = time - make_start_;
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
    // The pulse counts even when its width was out of range, so a badly timed break still adds to
    // the digit.
    digit_->pulses.push_back({break_start_, time});
    make_start_ = time;
  }
  // Leaving both dialling phases ends the last digit, which has no following break to close it.
  if (IsDialling(from) && !IsDialling(to)) CloseDigit();
}

void CallAnalysis::TimeAnswerAndMetering(Call& call, Phase from, Phase to, std::int64_t time) {
  // Each metering pulse returns to kAnswer, so only the first entry may set the time of the
  // answer.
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
  if (IsClearByA(to) || IsClearByB(to)) {
    // The first clear wins: when B clears and A's clear-forward follows, cleared_by stays 'B' and
    // the conversation ends at B's clear. A forced release counts as A's.
    if (!call.cleared_by) call.cleared_by = IsClearByB(to) ? kClearedByB : kClearedByA;
    if (call.answer && !call.conversation_end) call.conversation_end = time;
  }
  if (to == Phase::kClearForward && !call.clear_forward) call.clear_forward = time;
}

// The line is idle again: after the clear-forward, the release guard has come.
void CallAnalysis::GuardRelease(Call& call, Phase from, std::int64_t time) {
  // A clear-forward at 5000000 and idle at 5400000 give a guard of 400000 microseconds. From
  // kUnknown with no clear-forward seen, nothing is recorded, since how the call was cleared is
  // not known.
  if (from == Phase::kClearForward && call.clear_forward) {
    call.release_guard = time - *call.clear_forward;
    if (*call.release_guard > limits_[Limit::kReleaseGuard]) {
      Find(FindingKind::kTiming, time,
           "release guard after " + FormatMilliseconds(*call.release_guard) +
               ", more than the release-guard limit of " +
               FormatMilliseconds(limits_[Limit::kReleaseGuard]));
    }
  } else if (from != Phase::kUnknown && !call.clear_forward) {
    // Straight back to idle: A cleared forward, and the idle line is the release guard.
    call.clear_forward = time;
    if (!call.cleared_by) call.cleared_by = kClearedByA;
    if (call.answer && !call.conversation_end) call.conversation_end = time;
  }
}

// Needs a call in call_. The running digit is closed first, while there is still a call to take
// it, and `end` is set before ConversationTime, which may fall back on it.
void CallAnalysis::EndCall(std::int64_t time, bool open) {
  CloseDigit();
  Call& call = *call_;
  call.end = time;
  call.open = open;
  // For a call that ended at idle, Enter has already closed the last span.
  if (!call.phases.empty() && open) call.phases.back().end = time;
  ++summary_.calls;
  if (open) ++summary_.open;
  if (call.answer) {
    ++summary_.answered;
  } else {
    ++summary_.not_answered;
  }
  if (call.busy) ++summary_.busy;
  summary_.conversation += call.ConversationTime();
  summary_.metering_pulses += static_cast<int>(call.metering.size());
  // The sink sees the call by reference and the reset destroys it right after, so it must copy
  // what it keeps.
  sink_.OnCall(call);
  call_.reset();
}

}  // namespace veltrano::analysis
