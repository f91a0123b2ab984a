// SPDX-License-Identifier: GPL-3.0-or-later
// The phases and rules of the signalling systems under the names the analysis gives them. The
// rules themselves are each system's definition (systems/signalling_system.h).
#pragma once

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

// The LineCode of the idle line (and of the release guard): 2 under R2, 5 under CL/OCL and TCL.
inline LineCode IdleCode(SignallingType system) { return SystemOf(system).idle_code; }

}  // namespace veltrano::analysis
