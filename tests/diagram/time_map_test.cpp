// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagram/time_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "diagram/designed_calls.h"

namespace veltrano::diagram {
namespace {

using testing::kMs;
using testing::kS;

TEST(TimeMapTest, FillsTheWidthInOrderWithOneScaleAndShortensOnlyLongStillStretches) {
  // Pulses of 60 and 40 ms, then a still minute, then a pulse of 150 ms.
  const std::vector<Micros> moments = {
      0, 60 * kMs, 100 * kMs, 160 * kMs, 60 * kS + 160 * kMs, 60 * kS + 310 * kMs};
  const TimeMap map = TimeMap::Fit(moments, 100, 1100);
  EXPECT_DOUBLE_EQ(map.X(moments.front()), 100);
  EXPECT_DOUBLE_EQ(map.X(moments.back()), 1100);
  for (std::size_t i = 1; i < moments.size(); ++i) {
    EXPECT_LT(map.X(moments[i - 1]), map.X(moments[i])) << i;
  }
  // The short stretches share one scale; the minute is a break, far narrower than its scale.
  EXPECT_NEAR(map.X(60 * kMs) - map.X(0), 60 * kMs * map.Scale(), 1e-6);
  EXPECT_NEAR(map.X(60 * kS + 310 * kMs) - map.X(60 * kS + 160 * kMs), 150 * kMs * map.Scale(),
              1e-6);
  ASSERT_EQ(map.Segments().size(), 3u);  // to scale, shortened, to scale
  EXPECT_FALSE(map.Segments()[0].shortened);
  EXPECT_EQ(map.Segments()[0].end, 160 * kMs);
  EXPECT_TRUE(map.Segments()[1].shortened);
  EXPECT_LT(map.Segments()[1].x_end - map.Segments()[1].x_start, 60 * kS * map.Scale() / 10);
  // A 40 ms pulse stays wide enough to see.
  EXPECT_GT(map.X(100 * kMs) - map.X(60 * kMs), 20);
  EXPECT_DOUBLE_EQ(map.X(-kS), 100);  // clamped
}

TEST(TimeMapTest, StretchesShorterThanTheShortestBreakAreNeverShortenedAndOddInputsFit) {
  const TimeMap even = TimeMap::Fit(std::vector<Micros>{0, 900 * kMs, 950 * kMs}, 0, 1000);
  for (const TimeSegment& segment : even.Segments()) EXPECT_FALSE(segment.shortened);
  EXPECT_NEAR(even.X(900 * kMs), 900 * 1000.0 / 950, 1e-6);

  // Only long stretches: each still readable, the longer no narrower.
  const TimeMap slow = TimeMap::Fit(std::vector<Micros>{0, 5 * kS, 3600 * kS}, 0, 1000);
  EXPECT_GT(slow.X(5 * kS), 100);
  EXPECT_GE(slow.X(3600 * kS) - slow.X(5 * kS), slow.X(5 * kS));

  // One moment, repeats, unsorted.
  const TimeMap single = TimeMap::Fit(std::vector<Micros>{7 * kS}, 0, 500);
  EXPECT_DOUBLE_EQ(single.X(7 * kS), 0);
  EXPECT_DOUBLE_EQ(single.X(7 * kS + kMs), 500);
  const TimeMap repeats = TimeMap::Fit(std::vector<Micros>{2 * kS, 0, 2 * kS, kS}, 0, 200);
  EXPECT_DOUBLE_EQ(repeats.X(kS), 100);
}

TEST(TimeMapTest, TickStepSuitsTheScale) {
  const struct {
    double pixels_per_second;
    Micros step;
    int decimals;
  } cases[] = {
      {20000, 5 * kMs, 3},     // pulses: milliseconds
      {500, 200 * kMs, 1},     // a dialled number
      {20, 5 * kS, 0},         // a call: seconds
      {0.5, 5 * 60 * kS, -1},  // a day: minutes
  };
  for (const auto& c : cases) {
    const TickStep step = ChooseTickStep(c.pixels_per_second / kS, 90);
    EXPECT_EQ(step.step, c.step) << c.pixels_per_second;
    EXPECT_EQ(step.decimals, c.decimals) << c.pixels_per_second;
  }
}

}  // namespace
}  // namespace veltrano::diagram
