// SPDX-License-Identifier: GPL-3.0-or-later
// The three systems' rules as tables, one row a transition, so that each can be read against the
// code tables: the LineCode, its forward and backward a-b pairs, the phase it leads to. The
// compiler checks that each row's code has a meaning in its system and that its pairs are the
// code's bits.
#include "systems/machines.h"

#include <array>

namespace veltrano::analysis {
namespace {

using P = Phase;

// R2 digital line signalling (idle 2 = forward 1-0, backward 1-0).
constexpr Transition kR2[] = {
    {P::kIdle, 10, "0-0 1-0", P::kSeizure},            // SEIZURE
    {P::kIdle, 3, "1-0 1-1", P::kBlocked},             // BLOCKING
    {P::kBlocked, 2, "1-0 1-0", P::kIdle},             // unblocking
    {P::kSeizure, 11, "0-0 1-1", P::kSeizureAck},      // SEIZURE ACK
    {P::kSeizure, 2, "1-0 1-0", P::kIdle},             // A gives up before the acknowledgement
    {P::kSeizureAck, 9, "0-0 0-1", P::kAnswer},        // ANSWER
    {P::kSeizureAck, 3, "1-0 1-1", P::kClearForward},  // CLEAR FORWARD, not answered
    {P::kAnswer, 8, "0-0 0-0", P::kMetering},          // METERING / CHARGING PULSE
    {P::kMetering, 9, "0-0 0-1", P::kAnswer},          // end of the metering pulse
    {P::kAnswer, 11, "0-0 1-1", P::kClearBack},        // CLEAR BACK
    {P::kAnswer, 1, "1-0 0-1", P::kClearForward},      // CLEAR FORWARD while B stands
    {P::kClearBack, 9, "0-0 0-1", P::kAnswer},         // B answers again
    {P::kClearBack, 3, "1-0 1-1", P::kClearForward},   // CLEAR FORWARD after the clear-back
    {P::kClearForward, 2, "1-0 1-0", P::kIdle},        // RELEASE GUARD
};

// CL and OCL, 2 bits (idle 5 = forward 1-1, backward 0-1).
constexpr Transition kClOcl[] = {
    {P::kIdle, 1, "1-0 0-1", P::kSeizure},               // SEIZURE
    {P::kIdle, 7, "1-1 1-1", P::kBlocked},               // BLOCKING
    {P::kBlocked, 5, "1-1 0-1", P::kIdle},               // unblocking
    {P::kSeizure, 3, "1-0 1-1", P::kSeizureAck},         // SEIZURE ACK
    {P::kSeizure, 5, "1-1 0-1", P::kIdle},               // A gives up before the acknowledgement
    {P::kSeizure, 0, "1-0 0-0", P::kBusy},               // B OR PATH BUSY at once
    {P::kSeizureAck, 11, "0-0 1-1", P::kPulse},          // DECADIC PULSE: the first break
    {P::kDialling, 11, "0-0 1-1", P::kPulse},            // DECADIC PULSE: the next break
    {P::kPulse, 3, "1-0 1-1", P::kDialling},             // the make after a break
    {P::kSeizureAck, 2, "1-0 1-0", P::kAnswer},          // B ANSWER
    {P::kDialling, 2, "1-0 1-0", P::kAnswer},            // B ANSWER
    {P::kSeizureAck, 0, "1-0 0-0", P::kBusy},            // B OR PATH BUSY
    {P::kDialling, 0, "1-0 0-0", P::kBusy},              // B OR PATH BUSY
    {P::kSeizureAck, 7, "1-1 1-1", P::kClearForward},    // CLEAR FORWARD during the set-up
    {P::kDialling, 7, "1-1 1-1", P::kClearForward},      // CLEAR FORWARD during the set-up
    {P::kAnswer, 0, "1-0 0-0", P::kBClear},              // B CLEAR
    {P::kAnswer, 10, "0-0 1-0", P::kAClear},             // A CLEAR
    {P::kAnswer, 6, "1-1 1-0", P::kClearForward},        // CLEAR FORWARD
    {P::kBClear, 2, "1-0 1-0", P::kAnswer},              // B ANSWER again after the B clear
    {P::kBClear, 8, "0-0 0-0", P::kAClear},              // A CLEAR after B
    {P::kAClear, 8, "0-0 0-0", P::kBClear},              // B CLEAR after A
    {P::kBusy, 8, "0-0 0-0", P::kAClear},                // A CLEAR on busy
    {P::kBClear, 4, "1-1 0-0", P::kClearForward},        // CLEAR FORWARD
    {P::kAClear, 4, "1-1 0-0", P::kClearForward},        // CLEAR FORWARD
    {P::kAClear, 6, "1-1 1-0", P::kClearForward},        // CLEAR FORWARD
    {P::kBusy, 4, "1-1 0-0", P::kClearForward},          // CLEAR FORWARD
    {P::kClearForward, 4, "1-1 0-0", P::kClearForward},  // CLEAR FORWARD: B releasing
    {P::kClearForward, 5, "1-1 0-1", P::kIdle},          // RELEASE GUARD
    {P::kBClear, 5, "1-1 0-1", P::kIdle},                // CLEAR FORWARD and RELEASE GUARD at once
    {P::kAClear, 5, "1-1 0-1", P::kIdle},                // CLEAR FORWARD and RELEASE GUARD at once
    {P::kBusy, 5, "1-1 0-1", P::kIdle},                  // CLEAR FORWARD and RELEASE GUARD at once
};

// TCL, 2 bits (idle 5 = forward 1-1, backward 0-1).
constexpr Transition kTcl[] = {
    {P::kIdle, 1, "1-0 0-1", P::kSeizure},             // SEIZURE
    {P::kIdle, 7, "1-1 1-1", P::kBlocked},             // BLOCKING
    {P::kBlocked, 5, "1-1 0-1", P::kIdle},             // unblocking
    {P::kSeizure, 3, "1-0 1-1", P::kSeizureAck},       // SEIZURE ACK
    {P::kSeizure, 5, "1-1 0-1", P::kIdle},             // A gives up before the acknowledgement
    {P::kSeizure, 0, "1-0 0-0", P::kBusy},             // B OR PATH BUSY at once
    {P::kSeizureAck, 11, "0-0 1-1", P::kPulse},        // DECADIC PULSE: the first break
    {P::kDialling, 11, "0-0 1-1", P::kPulse},          // DECADIC PULSE: the next break
    {P::kPulse, 3, "1-0 1-1", P::kDialling},           // the make after a break
    {P::kSeizureAck, 2, "1-0 1-0", P::kBFree},         // SUBSCR B FREE
    {P::kDialling, 2, "1-0 1-0", P::kBFree},           // SUBSCR B FREE
    {P::kSeizureAck, 0, "1-0 0-0", P::kBusy},          // B OR PATH BUSY
    {P::kDialling, 0, "1-0 0-0", P::kBusy},            // B OR PATH BUSY
    {P::kSeizureAck, 7, "1-1 1-1", P::kClearForward},  // CLEAR FORWARD during the set-up
    {P::kDialling, 7, "1-1 1-1", P::kClearForward},    // CLEAR FORWARD during the set-up
    {P::kBFree, 10, "0-0 1-0", P::kRinging},           // SEND RINGING
    {P::kRinging, 2, "1-0 1-0", P::kBFree},            // STOP RINGING
    {P::kRinging, 11, "0-0 1-1", P::kAnswer},          // B ANSWER while ringing is sent
    {P::kBFree, 3, "1-0 1-1", P::kAnswer},             // B ANSWER
    {P::kAnswer, 3, "1-0 1-1", P::kAnswer},            // ringing stopped, B stands
    {P::kAnswer, 2, "1-0 1-0", P::kBClear},            // B CLEAR
    {P::kAnswer, 8, "0-0 0-0", P::kForcedRelease},     // FORCED REL OF B
    {P::kAnswer, 7, "1-1 1-1", P::kClearForward},      // CLEAR FORWARD
    {P::kBFree, 6, "1-1 1-0", P::kClearForward},       // CLEAR FORWARD, not answered
    {P::kRinging, 6, "1-1 1-0", P::kClearForward},     // CLEAR FORWARD while B is rung
    {P::kBClear, 3, "1-0 1-1", P::kAnswer},            // B ANSWER again after the B clear
    {P::kBClear, 6, "1-1 1-0", P::kClearForward},      // CLEAR FORWARD
    {P::kBusy, 8, "0-0 0-0", P::kForcedRelease},       // FORCED REL OF B on busy
    {P::kBusy, 4, "1-1 0-0", P::kClearForward},        // CLEAR FORWARD
    {P::kBClear, 8, "0-0 0-0", P::kForcedRelease},     // FORCED REL OF B after the B clear
    {P::kForcedRelease, 2, "1-0 1-0", P::kBFree},  // SUBSCR B FREE: B released for the toll call
    {P::kForcedRelease, 4, "1-1 0-0", P::kClearForward},  // CLEAR FORWARD
    {P::kClearForward, 4, "1-1 0-0", P::kClearForward},   // CLEAR FORWARD: B releasing
    {P::kClearForward, 5, "1-1 0-1", P::kIdle},           // IDLE
    {P::kBClear, 5, "1-1 0-1", P::kIdle},                 // CLEAR FORWARD and IDLE at once
    {P::kBusy, 5, "1-1 0-1", P::kIdle},                   // CLEAR FORWARD and IDLE at once
    {P::kForcedRelease, 5, "1-1 0-1", P::kIdle},          // CLEAR FORWARD and IDLE at once
};

constexpr LineCode kR2IdleCode = 2;
constexpr LineCode kTwoBitIdleCode = 5;

// Every rule's code is one the system names, and the bit pairs the rule shows are the code's.
template <std::size_t N>
constexpr bool RulesNameTheirCodes(SignallingType system, const Transition (&rules)[N]) {
  for (const Transition& rule : rules) {
    const BitPairsText pairs = PairsText(rule.code);
    if (!HasMeaning(system, rule.code)) return false;
    if (std::string_view(pairs.data(), pairs.size()) != rule.pairs) return false;
  }
  return true;
}
static_assert(RulesNameTheirCodes(1, kR2));
static_assert(RulesNameTheirCodes(2, kClOcl));
static_assert(RulesNameTheirCodes(3, kTcl));

}  // namespace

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

std::optional<Phase> NextPhase(SignallingType system, Phase from, LineCode code) {
  for (const Transition& rule : Transitions(system)) {
    if (rule.from == from && rule.code == code) return rule.to;
  }
  return std::nullopt;
}

}  // namespace veltrano::analysis
