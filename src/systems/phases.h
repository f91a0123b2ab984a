// SPDX-License-Identifier: GPL-3.0-or-later
// The phases of a call on the line (and of the idle line between calls), as the interpretation
// of the signalling finds them, with the names the outputs write and the band a phase belongs to
// in a picture or a report. They are the analysis's one vocabulary: each signalling system
// (systems/signalling_system.h) names the phases it uses, and every consumer keys on the phase
// (its colour, its series, its name), never on the system.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veltrano {

enum class Phase : std::uint8_t {
  kUnknown,        // before the line is first seen idle, or after a transition out of the rules
  kIdle,           // idle (after a call: the release guard has come)
  kBlocked,        // blocked by the far end, outside any call
  kSeizure,        // A has seized the line
  kSeizureAck,     // B has acknowledged the seizure
  kPulse,          // a decadic pulse: forward a broken
  kDialling,       // between decadic pulses and digits
  kBFree,          // subscriber B free
  kRinging,        // ringing sent to B
  kAnswer,         // B has answered: the conversation
  kMetering,       // a metering pulse during the conversation
  kBusy,           // B or the path busy
  kClearBack,      // B has cleared back
  kBClear,         // B has cleared
  kAClear,         // A has cleared, B not yet
  kForcedRelease,  // forced release of B
  kClearForward,   // A has cleared forward; the release guard is awaited
};
inline constexpr int kPhaseCount = static_cast<int>(Phase::kClearForward) + 1;

inline constexpr std::array<std::string_view, kPhaseCount> kPhaseNames = {
    "unknown",    "idle",    "blocked", "seizure",        "seizure-ack",   "pulse",
    "dialling",   "b-free",  "ringing", "answer",         "metering",      "busy",
    "clear-back", "b-clear", "a-clear", "forced-release", "clear-forward",
};

// The phase's name as the outputs write it ("seizure-ack").
constexpr std::string_view PhaseName(Phase phase) {
  return kPhaseNames[static_cast<std::size_t>(phase)];
}

// The phase of a name that PhaseName gives; nothing for any other name.
constexpr std::optional<Phase> PhaseOfName(std::string_view name) {
  for (int i = 0; i < kPhaseCount; ++i) {
    if (kPhaseNames[static_cast<std::size_t>(i)] == name) return static_cast<Phase>(i);
  }
  return std::nullopt;
}

// The band a phase belongs to: the phases a person follows. A decadic pulse and a metering pulse
// are marked over the lanes (and counted in the report) instead, so they stay in the phase around
// them: dialling and the answer.
constexpr Phase BandPhase(Phase phase) {
  switch (phase) {
    case Phase::kPulse:
      return Phase::kDialling;
    case Phase::kMetering:
      return Phase::kAnswer;
    default:
      return phase;
  }
}

}  // namespace veltrano
