// SPDX-License-Identifier: GPL-3.0-or-later
// The interpretation of a line's changes: every change in the context of the ones before it,
// through the rules of its signalling system's definition (systems/signalling_system.h), into calls
// with their phases, decadic digits, metering pulses and timing, blocking and unblocking of the
// idle line, and findings (anomalies). It streams: each change is handed on as soon as it has stood
// the glitch limit, by the next change or by the line's clock (a state shorter than the glitch
// limit is a glitch and is not interpreted), and a call as soon as the line is idle again; it
// holds no more than one call.
//
// It recognises as a receiver does, by the clock. Its clock is the input's own time base: every
// change moves it on, and so does AdvanceClock while a growing input has nothing new. A wait
// that awaits something (the acknowledgement of a seizure, the release guard after a
// clear-forward, the end of a blocking, the answer) is a finding as soon as the clock has passed
// its limit. Only the times decide, never when they were learnt: an analysis whose clock is
// advanced between the changes gives what the analysis of the whole input gives, change for
// change, as long as no change comes with a time before the clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/observation.h"
#include "engine/limits.h"
#include "systems/machines.h"
#include "systems/signalling_systems.h"

namespace veltrano::analysis {

// A train of this many pulses is the digit 0; more is no digit.
inline constexpr int kPulsesOfDigitZero = 10;
inline constexpr char kNoDigit = '?';

// The phases in which B has cleared, in which A has, and those of a decadic train.
constexpr bool IsClearByB(Phase phase) {
  return phase == Phase::kClearBack || phase == Phase::kBClear;
}
constexpr bool IsClearByA(Phase phase) {
  return phase == Phase::kClearForward || phase == Phase::kAClear || phase == Phase::kForcedRelease;
}
constexpr bool IsDialling(Phase phase) {
  return phase == Phase::kPulse || phase == Phase::kDialling;
}

// What a finding says of a wait whose limit has passed, before " within the LIMIT limit of N".
struct OverdueWait {
  Limit limit;
  std::string_view what;
};
inline constexpr std::array<OverdueWait, 4> kOverdueWaits = {{
    {Limit::kBlocking, "the line was not unblocked"},
    {Limit::kSeizureAck, "the seizure was not acknowledged"},
    {Limit::kReleaseGuard, "the clear-forward was not followed by idle"},
    {Limit::kAnswer, "the call was not answered"},
}};

// Where the input's watch of the line stopped or started again (a recorder's stop and start):
// what lies between was not seen.
enum class WatchMark : std::uint8_t {
  kNone,   // a change of the line
  kStop,   // the watch stopped at `time`
  kStart,  // the watch started at `time`
};

// One change of the four signalling inputs, as an input gives it; or a mark of the watch. An
// input makes it of an observation: its line bits (code is the LineCode of their a and b bits;
// the c and d bits are carried, not interpreted), or a mark.
struct Change {
  Change() = default;
  // The change of an observation of line bits or of a mark; interval_us and input_line as the
  // input states them.
  Change(const Observation& observation, std::int64_t interval_us, int input_line);

  std::int64_t time = 0;      // microseconds since the midnight that begins day 0
  std::int64_t interval = 0;  // microseconds since the change before (as the input states it)
  LineCode code = 0;
  int line = 0;  // the input's line, for messages
  WatchMark mark = WatchMark::kNone;
  // What the input observed, all its bits (c and d where it knows them); the fields above are
  // what the analysis reads of it.
  Observation observed;
};

enum class FindingKind : std::uint8_t {
  kUndefinedCode,
  kUnexpectedTransition,
  kGlitch,
  kTiming,
  kOpenCall,
  kGap,
  kLineAlarm,  // an alarm of the E1 span that carries the line
};
inline constexpr int kFindingKindCount = static_cast<int>(FindingKind::kLineAlarm) + 1;
// "undefined-code", "unexpected-transition", "glitch", "timing", "open-call", "gap",
// "line-alarm".
std::string_view FindingKindName(FindingKind kind);

struct Finding {
  FindingKind kind = FindingKind::kTiming;
  std::int64_t time = 0;
  std::optional<int> call;
  std::string text;
};

// A change with what it means: the phase the line stands in after it, its call, its findings.
struct InterpretedChange {
  const Change& change;
  Phase phase;
  std::optional<int> call;
  bool glitch;
  std::span<const Finding> findings;
};

struct PhaseSpan {
  Phase phase;
  std::int64_t start;
  std::int64_t end;
};

// A decadic break (forward a broken) or a metering pulse: from its start to its end.
struct Pulse {
  std::int64_t start;
  std::int64_t end;
};

struct Digit {
  char value = '?';  // '1' to '9', '0' for ten pulses, '?' for more
  std::vector<Pulse> pulses;
};

inline constexpr char kClearedByA = 'A';
inline constexpr char kClearedByB = 'B';

struct Call {
  int number = 0;  // counted from the run's first call: another run may count otherwise
  // The call's stable id, the same in every run and every program (sinks/call_id.h), as the
  // program names its calls (CallAnalysis::set_call_ids); empty where it names none.
  std::string id;
  std::int64_t start = 0;  // the seizure
  std::int64_t end = 0;    // idle again; for an open call the last change
  bool open = false;
  std::vector<PhaseSpan> phases;
  std::optional<std::int64_t> seizure_ack;  // the delay from the seizure
  std::optional<std::int64_t> answer;       // when B answered
  std::optional<std::int64_t> conversation_end;
  std::optional<char> cleared_by;  // kClearedByA or kClearedByB
  std::optional<std::int64_t> clear_forward;
  std::optional<std::int64_t> release_guard;  // from the clear-forward to idle
  bool busy = false;
  bool forced_release = false;
  std::vector<Pulse> metering;
  std::vector<Digit> digits;
  std::vector<Finding> findings;

  std::string DialledNumber() const;
  std::int64_t Duration() const { return end - start; }
  // From the answer to the first clear (or the end); 0 when not answered.
  std::int64_t ConversationTime() const;
};

enum class LineEventKind : std::uint8_t { kBlocking, kUnblocking };
std::string_view LineEventName(LineEventKind kind);  // "blocking", "unblocking"

struct LineEvent {
  LineEventKind kind;
  std::int64_t time;
};

struct Summary {
  int changes = 0;
  int calls = 0;
  int answered = 0;
  int not_answered = 0;
  int busy = 0;
  int open = 0;
  int blockings = 0;
  std::int64_t conversation = 0;
  int metering_pulses = 0;
  std::array<int, kFindingKindCount> findings{};
  int FindingCount() const;
  void Add(const Summary& other);
};

// Receives the interpretation in the order of the input: each change, its findings, then the
// line event or the call that the change completed; the summary of all inputs last.
class AnalysisSink {
 public:
  virtual ~AnalysisSink() = default;
  virtual void OnChange(const InterpretedChange& change) = 0;
  virtual void OnFinding(const Finding& finding) = 0;
  virtual void OnLineEvent(const LineEvent& event) = 0;
  virtual void OnCall(const Call& call) = 0;
  virtual void OnSummary(const Summary& summary) = 0;
};

class CallAnalysis {
 public:
  // Calls are numbered from first_call (so that several inputs number theirs through).
  CallAnalysis(SignallingType system, const Limits& limits, AnalysisSink& sink, int first_call = 1);
  // The next change; its time is not before the change before it, nor before the clock. A
  // mark of the watch: at a stop the last change is taken as it stands and a call still open
  // ends open (no call is closed, cleared or counted across a gap); the next start is a finding
  // of kind gap, from the stop (or the last change, when no stop was told), and the line is
  // unknown until it is seen idle.
  void Feed(const Change& change);
  // The line's clock has reached `time` with no change after the last one (a growing input
  // waits for more): a change that has stood the glitch limit by then is interpreted, and a
  // limit that has passed is a finding. A time before the clock changes nothing.
  void AdvanceClock(std::int64_t time);
  // The last change is taken as it stands, whatever its length (the input has ended).
  void Settle();
  // The next time of the line's clock at which AdvanceClock would decide something (the last
  // change stands the glitch limit, or a wait runs out); nothing while nothing is awaited.
  std::optional<std::int64_t> NextDecision() const;
  // The input has ended: the last change and a call still open; gives the input's summary
  // (the sink's OnSummary is left to the caller).
  const Summary& Finish();
  // Each call begun gets the id `ids` gives for its seizure time (sinks/call_id.h), from now on.
  using CallIds = std::function<std::string(std::int64_t seizure)>;
  void set_call_ids(CallIds ids) { ids_ = std::move(ids); }
  // The number of the last call begun (first_call - 1 before any).
  int last_call() const { return call_count_; }
  // The call in progress as far as it has gone (its digits so far, its metering pulses), or
  // nothing between calls.
  const Call* call_in_progress() const { return call_ ? &*call_ : nullptr; }

  SignallingType system() const { return system_; }

 private:
  // glitch: how long the change's state stood, when that was shorter than the glitch limit.
  void Interpret(const Change& change, std::optional<std::int64_t> glitch);
  // The waits of the line's state whose limits have passed before `known_until` (the state has
  // stood at least until then) become findings, in the order of their limits.
  void FindTimeouts(std::int64_t known_until);
  struct Due {
    std::int64_t at;
    std::uint8_t wait;
    std::string text;
  };
  // The waits of the line's state that are not yet overdue, with the time their limit passes.
  std::vector<Due> Waits() const;
  void StopWatch(std::int64_t time);
  // A call still open ends open, with a finding that says where.
  void EndOpenCall(std::int64_t time, std::string_view where);
  void StartWatch(std::int64_t time);
  // Tells a finding that stands between changes: at once, and with the next change.
  void FindBetween(FindingKind kind, std::int64_t time, std::string text);
  // The phase `to` begins at `time`: the steps below, one after the other.
  void Enter(Phase to, std::int64_t time);
  // A call begins with the seizure; blocking and unblocking are events of the line.
  void StartCallOrLineEvent(Phase from, Phase to, std::int64_t time);
  // The steps within a call.
  void TimeSeizureAck(Call& call, Phase to, std::int64_t time);
  void TimeDigits(Phase from, Phase to, std::int64_t time);
  void TimeAnswerAndMetering(Call& call, Phase from, Phase to, std::int64_t time);
  void RecordClears(Call& call, Phase to, std::int64_t time);
  void GuardRelease(Call& call, Phase from, std::int64_t time);
  void CloseDigit();
  void EndCall(std::int64_t time, bool open);
  void Find(FindingKind kind, std::int64_t time, std::string text);
  std::string CodeText(LineCode code) const;

  SignallingType system_;
  const SignallingSystem& definition_;
  const Limits limits_;  // the user's, over the system's defaults
  AnalysisSink& sink_;
  LineCode idle_code_;

  std::optional<Change> pending_;
  bool synchronised_ = false;  // the first change has set the line's state
  LineCode accepted_ = 0;      // the code the phase stands on (glitches and undefined codes aside)
  Phase phase_ = Phase::kUnknown;
  std::int64_t last_time_ = 0;

  std::optional<Call> call_;
  int call_count_ = 0;
  CallIds ids_;
  std::optional<Digit> digit_;
  std::int64_t break_start_ = 0;
  std::int64_t make_start_ = 0;

  // The waits that have been found overdue: each is told once, for its call or blocking.
  enum Wait : std::uint8_t {
    kAwaitSeizureAck = 1 << 0,
    kAwaitIdle = 1 << 1,
    kAwaitUnblocking = 1 << 2,
    kAwaitAnswer = 1 << 3,
  };
  std::uint8_t overdue_ = 0;
  std::int64_t blocked_since_ = 0;
  bool disturbed_ = false;  // the state before was a glitch: a short state now is the same one
  bool seen_ = false;       // a change or a stop has been fed
  std::optional<std::int64_t> stopped_;  // the watch stopped then and has not started again

  std::vector<Finding> findings_;  // of the change being interpreted
  // Timeouts found since the last change was interpreted: told at once, and on the next change.
  std::vector<Finding> carried_;
  std::optional<LineEvent> line_event_;
  Summary summary_;
};

}  // namespace veltrano::analysis
