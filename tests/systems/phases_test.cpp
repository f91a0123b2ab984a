// SPDX-License-Identifier: GPL-3.0-or-later
// The phases: each name leads back to its phase, and the band folds the pulses into the phase
// around them.
#include "systems/phases.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace veltrano {
namespace {

TEST(Phases, EveryNameIsItsOwnAndLeadsBackToItsPhase) {
  std::set<std::string_view> names;
  for (int i = 0; i < kPhaseCount; ++i) {
    const Phase phase = static_cast<Phase>(i);
    EXPECT_TRUE(names.insert(PhaseName(phase)).second) << PhaseName(phase);
    EXPECT_EQ(PhaseOfName(PhaseName(phase)), phase);
  }
  EXPECT_EQ(PhaseOfName("ringing "), std::nullopt);
  EXPECT_EQ(PhaseOfName(""), std::nullopt);
}

TEST(Phases, TheBandFoldsPulsesIntoThePhaseAroundThem) {
  EXPECT_EQ(BandPhase(Phase::kPulse), Phase::kDialling);
  EXPECT_EQ(BandPhase(Phase::kMetering), Phase::kAnswer);
  for (int i = 0; i < kPhaseCount; ++i) {
    const Phase phase = static_cast<Phase>(i);
    if (phase == Phase::kPulse || phase == Phase::kMetering) continue;
    EXPECT_EQ(BandPhase(phase), phase) << PhaseName(phase);
  }
}

}  // namespace
}  // namespace veltrano
