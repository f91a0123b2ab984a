// SPDX-License-Identifier: GPL-3.0-or-later
// The interpretation rules of a signalling system as the analysis reads them from its definition
// (systems/signalling_system.h): for each, the phase a call (or the idle line) enters on a
// LineCode, given the phase it stands in. The systems' meanings name the bit patterns and leave
// the ambiguity to the reader (under R2 code 11 is the seizure acknowledgement or the
// clear-back, under CL/OCL and TCL it is a decadic pulse or the answer); the rules resolve it by
// the phase. A pair that is not among the rules is a transition the system does not expect.
#pragma once

#include <optional>
#include <span>

#include "systems/phases.h"
#include "systems/signalling_system.h"
#include "systems/signalling_systems.h"

namespace veltrano::analysis {

// The phases and the rules (systems/), named here as the analysis always named them.
using veltrano::BandPhase;
using veltrano::kPhaseCount;
using veltrano::Phase;
using veltrano::PhaseName;
using veltrano::Transition;

// The rules of a signalling system.
inline std::span<const Transition> Transitions(SignallingType system) {
  return SystemOf(system).transitions;
}

// The LineCode of the idle line (and of the release guard): 2 under R2, 5 under CL/OCL and TCL.
inline LineCode IdleCode(SignallingType system) { return SystemOf(system).idle_code; }

// The phase that LineCode `code` leads to from `from`; nothing when the system does not expect it.
inline std::optional<Phase> NextPhase(SignallingType system, Phase from, LineCode code) {
  const Transition* rule = RuleOf(SystemOf(system), from, code);
  return rule ? std::optional(rule->to) : std::nullopt;
}

}  // namespace veltrano::analysis
