// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "systems/phases.h"
#include "systems/signalling_systems.h"

namespace veltrano::analysis {

// The phases (systems/phases.h), named here as the analysis always named them.
using veltrano::BandPhase;
using veltrano::kPhaseCount;
using veltrano::Phase;
using veltrano::PhaseName;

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
