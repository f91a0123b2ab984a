// The three systems' rules as tables, one row a transition, so that each can be read against the
// code tables: the LineCode, its forward and backward a-b pairs, the phase it leads to.
#include "analysis/machines.h"

#include <array>

namespace veltrano::analysis {
namespace {

using P = Phase;

constexpr std::array<std::string_view, kPhaseCount> kPhaseNames = {
    "unknown",    "idle",    "blocked", "seizure",        "seizure-ack",   "pulse",
    "dialling",   "b-free",  "ringing", "answer",         "metering",      "busy",
    "clear-back", "b-clear", "a-clear", "forced-release", "clear-forward",
};

// R2 digital line signalling (idle 2 = forward 1-0, backward 1-0).
constexpr Transition kR2[] = {
    {P::kIdle, 10, P::kSeizure},            // 0-0 1-0 SEIZURE
    {P::kIdle, 3, P::kBlocked},             // 1-0 1-1 BLOCKING
    {P::kBlocked, 2, P::kIdle},             // 1-0 1-0 unblocking
    {P::kSeizure, 11, P::kSeizureAck},      // 0-0 1-1 SEIZURE ACK
    {P::kSeizure, 2, P::kIdle},             // 1-0 1-0 A gives up before the acknowledgement
    {P::kSeizureAck, 9, P::kAnswer},        // 0-0 0-1 ANSWER
    {P::kSeizureAck, 3, P::kClearForward},  // 1-0 1-1 CLEAR FORWARD, not answered
    {P::kAnswer, 8, P::kMetering},          // 0-0 0-0 METERING / CHARGING PULSE
    {P::kMetering, 9, P::kAnswer},          // 0-0 0-1 end of the metering pulse
    {P::kAnswer, 11, P::kClearBack},        // 0-0 1-1 CLEAR BACK
    {P::kAnswer, 1, P::kClearForward},      // 1-0 0-1 CLEAR FORWARD while B stands
    {P::kClearBack, 9, P::kAnswer},         // 0-0 0-1 B answers again
    {P::kClearBack, 3, P::kClearForward},   // 1-0 1-1 CLEAR FORWARD after the clear-back
    {P::kClearForward, 2, P::kIdle},        // 1-0 1-0 RELEASE GUARD
};

// CL and OCL, 2 bits (idle 5 = forward 1-1, backward 0-1).
constexpr Transition kClOcl[] = {
    {P::kIdle, 1, P::kSeizure},               // 1-0 0-1 SEIZURE
    {P::kIdle, 7, P::kBlocked},               // 1-1 1-1 BLOCKING
    {P::kBlocked, 5, P::kIdle},               // 1-1 0-1 unblocking
    {P::kSeizure, 3, P::kSeizureAck},         // 1-0 1-1 SEIZURE ACK
    {P::kSeizure, 5, P::kIdle},               // 1-1 0-1 A gives up before the acknowledgement
    {P::kSeizure, 0, P::kBusy},               // 1-0 0-0 B OR PATH BUSY at once
    {P::kSeizureAck, 11, P::kPulse},          // 0-0 1-1 DECADIC PULSE: the first break
    {P::kDialling, 11, P::kPulse},            // 0-0 1-1 DECADIC PULSE: the next break
    {P::kPulse, 3, P::kDialling},             // 1-0 1-1 the make after a break
    {P::kSeizureAck, 2, P::kAnswer},          // 1-0 1-0 B ANSWER
    {P::kDialling, 2, P::kAnswer},            // 1-0 1-0 B ANSWER
    {P::kSeizureAck, 0, P::kBusy},            // 1-0 0-0 B OR PATH BUSY
    {P::kDialling, 0, P::kBusy},              // 1-0 0-0 B OR PATH BUSY
    {P::kSeizureAck, 7, P::kClearForward},    // 1-1 1-1 CLEAR FORWARD during the set-up
    {P::kDialling, 7, P::kClearForward},      // 1-1 1-1 CLEAR FORWARD during the set-up
    {P::kAnswer, 0, P::kBClear},              // 1-0 0-0 B CLEAR
    {P::kAnswer, 10, P::kAClear},             // 0-0 1-0 A CLEAR
    {P::kAnswer, 6, P::kClearForward},        // 1-1 1-0 CLEAR FORWARD
    {P::kBClear, 2, P::kAnswer},              // 1-0 1-0 B ANSWER again after the B clear
    {P::kBClear, 8, P::kAClear},              // 0-0 0-0 A CLEAR after B
    {P::kAClear, 8, P::kBClear},              // 0-0 0-0 B CLEAR after A
    {P::kBusy, 8, P::kAClear},                // 0-0 0-0 A CLEAR on busy
    {P::kBClear, 4, P::kClearForward},        // 1-1 0-0 CLEAR FORWARD
    {P::kAClear, 4, P::kClearForward},        // 1-1 0-0 CLEAR FORWARD
    {P::kAClear, 6, P::kClearForward},        // 1-1 1-0 CLEAR FORWARD
    {P::kBusy, 4, P::kClearForward},          // 1-1 0-0 CLEAR FORWARD
    {P::kClearForward, 4, P::kClearForward},  // 1-1 0-0 CLEAR FORWARD: B releasing
    {P::kClearForward, 5, P::kIdle},          // 1-1 0-1 RELEASE GUARD
    {P::kBClear, 5, P::kIdle},                // 1-1 0-1 CLEAR FORWARD and RELEASE GUARD at once
    {P::kAClear, 5, P::kIdle},                // 1-1 0-1 CLEAR FORWARD and RELEASE GUARD at once
    {P::kBusy, 5, P::kIdle},                  // 1-1 0-1 CLEAR FORWARD and RELEASE GUARD at once
};

// TCL, 2 bits (idle 5 = forward 1-1, backward 0-1).
constexpr Transition kTcl[] = {
    {P::kIdle, 1, P::kSeizure},             // 1-0 0-1 SEIZURE
    {P::kIdle, 7, P::kBlocked},             // 1-1 1-1 BLOCKING
    {P::kBlocked, 5, P::kIdle},             // 1-1 0-1 unblocking
    {P::kSeizure, 3, P::kSeizureAck},       // 1-0 1-1 SEIZURE ACK
    {P::kSeizure, 5, P::kIdle},             // 1-1 0-1 A gives up before the acknowledgement
    {P::kSeizure, 0, P::kBusy},             // 1-0 0-0 B OR PATH BUSY at once
    {P::kSeizureAck, 11, P::kPulse},        // 0-0 1-1 DECADIC PULSE: the first break
    {P::kDialling, 11, P::kPulse},          // 0-0 1-1 DECADIC PULSE: the next break
    {P::kPulse, 3, P::kDialling},           // 1-0 1-1 the make after a break
    {P::kSeizureAck, 2, P::kBFree},         // 1-0 1-0 SUBSCR B FREE
    {P::kDialling, 2, P::kBFree},           // 1-0 1-0 SUBSCR B FREE
    {P::kSeizureAck, 0, P::kBusy},          // 1-0 0-0 B OR PATH BUSY
    {P::kDialling, 0, P::kBusy},            // 1-0 0-0 B OR PATH BUSY
    {P::kSeizureAck, 7, P::kClearForward},  // 1-1 1-1 CLEAR FORWARD during the set-up
    {P::kDialling, 7, P::kClearForward},    // 1-1 1-1 CLEAR FORWARD during the set-up
    {P::kBFree, 10, P::kRinging},           // 0-0 1-0 SEND RINGING
    {P::kRinging, 2, P::kBFree},            // 1-0 1-0 STOP RINGING
    {P::kRinging, 11, P::kAnswer},          // 0-0 1-1 B ANSWER while ringing is sent
    {P::kBFree, 3, P::kAnswer},             // 1-0 1-1 B ANSWER
    {P::kAnswer, 3, P::kAnswer},            // 1-0 1-1 ringing stopped, B stands
    {P::kAnswer, 2, P::kBClear},            // 1-0 1-0 B CLEAR
    {P::kAnswer, 8, P::kForcedRelease},     // 0-0 0-0 FORCED REL OF B
    {P::kAnswer, 7, P::kClearForward},      // 1-1 1-1 CLEAR FORWARD
    {P::kBFree, 6, P::kClearForward},       // 1-1 1-0 CLEAR FORWARD, not answered
    {P::kRinging, 6, P::kClearForward},     // 1-1 1-0 CLEAR FORWARD while B is rung
    {P::kBClear, 3, P::kAnswer},            // 1-0 1-1 B ANSWER again after the B clear
    {P::kBClear, 6, P::kClearForward},      // 1-1 1-0 CLEAR FORWARD
    {P::kBusy, 8, P::kForcedRelease},       // 0-0 0-0 FORCED REL OF B on busy
    {P::kBusy, 4, P::kClearForward},        // 1-1 0-0 CLEAR FORWARD
    {P::kBClear, 8, P::kForcedRelease},     // 0-0 0-0 FORCED REL OF B after the B clear
    {P::kForcedRelease, 2, P::kBFree},      // 1-0 1-0 SUBSCR B FREE: B released for the toll call
    {P::kForcedRelease, 4, P::kClearForward},  // 1-1 0-0 CLEAR FORWARD
    {P::kClearForward, 4, P::kClearForward},   // 1-1 0-0 CLEAR FORWARD: B releasing
    {P::kClearForward, 5, P::kIdle},           // 1-1 0-1 IDLE
    {P::kBClear, 5, P::kIdle},                 // 1-1 0-1 CLEAR FORWARD and IDLE at once
    {P::kBusy, 5, P::kIdle},                   // 1-1 0-1 CLEAR FORWARD and IDLE at once
    {P::kForcedRelease, 5, P::kIdle},          // 1-1 0-1 CLEAR FORWARD and IDLE at once
};

constexpr LineCode kR2IdleCode = 2;
constexpr LineCode kTwoBitIdleCode = 5;

// A line that ends after the backward pair: 11 blanks, "a-b", 3 blanks, "a-b".
constexpr std::size_t kPatternOnlyLength = 20;
// Where the meaning begins: 7 blanks after the backward pair.
constexpr std::size_t kMeaningColumn = kPatternOnlyLength + 7;

}  // namespace

std::string_view PhaseName(Phase phase) { return kPhaseNames[static_cast<int>(phase)]; }

std::span<const Transition> Transitions(SignallingType system) {
  switch (system) {
    case 1:
      return kR2;
    case 2:
      return kClOcl;
    default:
      return kTcl;
  }
}

LineCode IdleCode(SignallingType system) { return system == 1 ? kR2IdleCode : kTwoBitIdleCode; }

bool HasMeaning(SignallingType system, LineCode code) {
  return LoadCodeTable(system)[static_cast<std::size_t>(code)].size() > kPatternOnlyLength;
}

std::string_view Meaning(SignallingType system, LineCode code) {
  const std::string_view line = LoadCodeTable(system)[static_cast<std::size_t>(code)];
  return line.size() > kMeaningColumn ? line.substr(kMeaningColumn) : std::string_view();
}

std::optional<Phase> NextPhase(SignallingType system, Phase from, LineCode code) {
  for (const Transition& rule : Transitions(system)) {
    if (rule.from == from && rule.code == code) return rule.to;
  }
  return std::nullopt;
}

}  // namespace veltrano::analysis
