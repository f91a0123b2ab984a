// The interpretation rules of the three signalling systems: for each, the phase a call (or the
// idle line) enters on a LineCode, given the phase it stands in. The systems' meanings name
// the bit patterns and leave the ambiguity to the reader (under R2 code 11 is the seizure
// acknowledgement or the clear-back, under CL/OCL and TCL it is a decadic pulse or the answer);
// these tables resolve it by the phase. A pair that is not in a table is a transition the system
// does not expect.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "line/signalling_systems.h"

namespace veltrano::analysis {

enum class Phase : std::uint8_t {
  kUnknown,        // before the line is first seen idle, or after a transition out of the rules
  kIdle,           // idle (after a call: the release guard has come)
  kBlocked,        // blocked by the far end, outside any call
  kSeizure,        // A has seized the line
  kSeizureAck,     // B has acknowledged the seizure
  kPulse,          // a decadic pulse: forward a broken
  kDialling,       // between decadic pulses and digits
  kBFree,          // TCL: subscriber B free
  kRinging,        // TCL: ringing sent
  kAnswer,         // B has answered: the conversation
  kMetering,       // R2: a metering pulse during the conversation
  kBusy,           // B or the path busy
  kClearBack,      // R2: B has cleared back
  kBClear,         // CL/OCL and TCL: B has cleared
  kAClear,         // CL/OCL: A has cleared
  kForcedRelease,  // TCL: forced release of B
  kClearForward,   // A has cleared forward; the release guard is awaited
};
inline constexpr int kPhaseCount = static_cast<int>(Phase::kClearForward) + 1;

// The phase's name as the outputs write it ("seizure-ack").
std::string_view PhaseName(Phase phase);

// One rule of a system: in phase `from`, LineCode `code` leads to phase `to`. `pairs` shows the
// code's forward and backward a-b pairs ("0-0 1-0"), as the code table does.
struct Transition {
  Phase from;
  LineCode code;
  std::string_view pairs;
  Phase to;
};

// The rules of a signalling system (1 to 3).
std::span<const Transition> Transitions(SignallingType system);

// The LineCode of the idle line (and of the release guard): 2 under R2, 5 under CL/OCL and TCL.
LineCode IdleCode(SignallingType system);

// The phase that LineCode `code` leads to from `from`; nothing when the system does not expect it.
std::optional<Phase> NextPhase(SignallingType system, Phase from, LineCode code);

}  // namespace veltrano::analysis
