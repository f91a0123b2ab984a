// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/real_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/trace.h"

namespace veltrano {
namespace {

// The moments below are in UTC; the time zone is set for the test and put back after it.
class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into saved_tz_ before setenv below, because changing the variable may
    // invalidate the pointer getenv returned. had_tz_ keeps an unset variable apart from an empty
    // one.
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    if (had_tz_) saved_tz_ = tz;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    // An unset TZ must be removed again, not set to an empty string: the C library reads empty as
    // UTC but unset as the system's own zone.
    if (had_tz_) {
      ::setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  static std::vector<int> At(time_t seconds, long nanoseconds) {
    TimeOfDay t = LocalTimeOfDay(timespec{seconds, nanoseconds});
    return {t.hours, t.minutes, t.seconds, t.hundredths};
  }

  bool had_tz_ = false;
  std::string saved_tz_;
};

TEST_F(LocalTimeTest, HundredthsAreCutNotRounded) {
  // Taking off the remainder, 80000, leaves midnight UTC; 36930 is 10 * 3600 + 15 * 60 + 30.
  constexpr time_t kTenFifteen = 1'700'000'000 - 1'700'000'000 % 86400 + 36930;  // 10:15:30
  EXPECT_EQ(At(kTenFifteen, 0), (std::vector<int>{10, 15, 30, 0}));
  // A hundredth is 10'000'000 ns, so one nanosecond less still reads 0.
  EXPECT_EQ(At(kTenFifteen, 9'999'999), (std::vector<int>{10, 15, 30, 0}));
  EXPECT_EQ(At(kTenFifteen, 10'000'000), (std::vector<int>{10, 15, 30, 1}));
  EXPECT_EQ(At(kTenFifteen, 999'999'999), (std::vector<int>{10, 15, 30, 99}));
  // Rounding 23:59:59.995 would carry through every field into the next day.
  EXPECT_EQ(At(kTenFifteen - 36930 + 86399, 995'000'000), (std::vector<int>{23, 59, 59, 99}));
}

TEST_F(LocalTimeTest, TheTimeZoneCounts) {
  ::setenv("TZ", "MSK-3", 1);
  ::tzset();
  constexpr time_t kMidnightUtc = 1'700'000'000 - 1'700'000'000 % 86400;
  // In a POSIX zone string the sign counts westward, so MSK-3 lies three hours ahead of UTC and
  // midnight reads 3:00.
  EXPECT_EQ(At(kMidnightUtc, 0), (std::vector<int>{3, 0, 0, 0}));
}

// 2023-11-14 22:13:20 UTC is 1 700 000 000; a zone three hours east is already on the 15th.
TEST_F(LocalTimeTest, PreciseReadingCutsToMicrosecondsAndCarriesTheLocalDate) {
  using std::chrono::day;
  using std::chrono::month;
  using std::chrono::year;
  constexpr time_t kMoment = 1'700'000'000;
  constexpr std::int64_t kTimeOfDay = (22 * 3600 + 13 * 60 + 20) * kMicrosecondsPerSecond;
  const std::chrono::year_month_day kDate{year(2023), month(11), day(14)};
  EXPECT_EQ(PreciseLocalTime({kMoment, 0}), (LocalTime{kDate, kTimeOfDay}));
  EXPECT_EQ(PreciseLocalTime({kMoment, 999}), (LocalTime{kDate, kTimeOfDay}));
  // The last 789 ns are dropped; rounding would give 123'457.
  EXPECT_EQ(PreciseLocalTime({kMoment, 123'456'789}), (LocalTime{kDate, kTimeOfDay + 123'456}));
  ::setenv("TZ", "MSK-3", 1);
  ::tzset();
  // 22:13:20 plus three hours is 01:13:20 of the next day, so the time of day falls by 21 hours,
  // from 80000 s to 4400 s.
  EXPECT_EQ(PreciseLocalTime({kMoment, 0}),
            (LocalTime{{year(2023), month(11), day(15)},
                       kTimeOfDay - 21 * 3600 * kMicrosecondsPerSecond}));
}

}  // namespace
}  // namespace veltrano
