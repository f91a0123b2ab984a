// SPDX-License-Identifier: GPL-3.0-or-later
// Dates, times of day and durations as the outputs write them.
#include "time/time_text.h"

#include <gtest/gtest.h>

#include <chrono>

namespace veltrano {
namespace {

constexpr std::int64_t kMs = kMicrosecondsPerMillisecond;
constexpr std::int64_t kS = kMicrosecondsPerSecond;

TEST(TimeTextTest, TimesAndDurationsAsTheAxisWritesThem) {
  // 14:58:46 is 53,926 s after midnight, so t is 53,926,123,456 µs. The second argument below is
  // the number of decimals, and -1 drops the seconds as well.
  const std::int64_t t = (14 * 3600 + 58 * 60 + 46) * kS + 123456;
  EXPECT_EQ(TimeOfDayText(t, 6), "14:58:46.123456");
  EXPECT_EQ(TimeOfDayText(t, 3), "14:58:46.123");
  EXPECT_EQ(TimeOfDayText(t, 1), "14:58:46.1");
  EXPECT_EQ(TimeOfDayText(t, 0), "14:58:46");
  EXPECT_EQ(TimeOfDayText(t, -1), "14:58");
  EXPECT_EQ(TimeOfDayText(kMicrosecondsPerDay + 5 * kS, 0), "00:00:05");  // the next day
  EXPECT_EQ(FormatDuration(250), "250 µs");
  EXPECT_EQ(FormatDuration(850 * kMs), "850 ms");
  EXPECT_EQ(FormatDuration(3200 * kMs), "3.2 s");
  // Cut, not rounded: 42.9 s gives 42 s, without the tenths that 3.2 s keeps.
  EXPECT_EQ(FormatDuration(42 * kS + 900 * kMs), "42 s");
  EXPECT_EQ(FormatDuration(250 * kS), "4 min 10 s");
  EXPECT_EQ(FormatDuration(7500 * kS), "2 h 5 min");
}

TEST(TimeTextTest, DatesWithFourDigitYears) {
  using std::chrono::day;
  using std::chrono::month;
  using std::chrono::year;
  EXPECT_EQ(DateText({year(2026), month(12), day(23)}), "2026-12-23");
  // A year below 1000 is padded with a zero, so the text keeps its width.
  EXPECT_EQ(DateText({year(987), month(1), day(2)}), "0987-01-02");
}

TEST(TimeTextTest, DurationsOfTheReportAndTheFindings) {
  EXPECT_EQ(DurationText(85 * kMs), "85 ms");
  // Hundredths are kept here: 2,350,000 µs is 2.35 s.
  EXPECT_EQ(DurationText(2350 * kMs), "2.35 s");
  EXPECT_EQ(FormatMilliseconds(20 * kMs), "20 ms");
  // The argument is in microseconds and the unit stays ms, so a part of a millisecond becomes a
  // decimal: 20,500 gives 20.5.
  EXPECT_EQ(FormatMilliseconds(20500), "20.5 ms");
  EXPECT_EQ(FormatMilliseconds(800), "0.8 ms");
}

}  // namespace
}  // namespace veltrano
