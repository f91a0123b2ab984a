// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/session_file_output.h"

#include <gtest/gtest.h>

#include "time/time_units.h"

namespace veltrano::analysis {
namespace {

// The default rate is the finest of 1, 2 and 5 times a power of ten, up to 1 MHz, that keeps
// the file within its budget of samples (the first and the last sample both counted): at its
// edge the rate steps down, and a length no rate keeps within it still gets the coarsest.
TEST(SessionFileOutput, DefaultRateIsTheFinestWithinTheBudget) {
  constexpr auto kBudget = static_cast<std::int64_t>(kSessionFileSampleBudget);
  struct Case {
    std::int64_t length_us;
    std::uint64_t rate;
  };
  const Case kCases[] = {
      {0, 1'000'000},
      {kBudget - 1, 1'000'000},  // kBudget samples at 1 MHz
      {kBudget, 500'000},
      {2 * kBudget - 2, 500'000},
      {2 * kBudget, 200'000},
      {10LL * 3600 * kMicrosecondsPerSecond, 1'000},  // ten hours
      {400LL * 24 * 3600 * kMicrosecondsPerSecond, 1},
      {std::int64_t{1} << 60, 1},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(DefaultSessionFileRate(c.length_us), c.rate) << c.length_us;
  }
}

}  // namespace
}  // namespace veltrano::analysis
