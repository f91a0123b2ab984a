// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagram/captions.h"

#include <gtest/gtest.h>

#include "diagram/designed_calls.h"
#include "diagram/picture_collector.h"

namespace veltrano::diagram {
namespace {

using testing::kMs;
using testing::kS;

constexpr Micros kDay = kMicrosecondsPerDay;
constexpr Micros kHour = kMicrosecondsPerHour;
// Times in these tests are microseconds from midnight of this date, so 59 * kDay falls on
// 2026-03-01: 31 days of January plus 28 of February.
const std::chrono::year_month_day kFirstDay{std::chrono::year{2026} / 1 / 1};

// A call or a window on a later day than the input's first is titled with its own date.
TEST(CaptionsTest, TheTitleShowsTheDayOfTheCallOrWindowItself) {
  PictureCollector collector({"days.rec", "R2 digital", std::nullopt, kFirstDay, 0, ""});
  collector.Change(23 * kHour, 2, "idle");
  const Micros seizure = kDay + 10 * kHour + 4 * kS + 970 * kMs;  // the next morning
  collector.Change(seizure, 10, "seizure", 1);
  collector.Change(seizure + 3 * kS, 2, "idle", 1);
  collector.Call({1, seizure, seizure + 3 * kS, "", {}, {}});
  collector.Change(59 * kDay + 10 * kHour + 30 * kS, 10, "seizure", 2);  // on 2026-03-01
  collector.Change(59 * kDay + 10 * kHour + 40 * kS, 2, "idle", 2);
  collector.Call(
      {2, 59 * kDay + 10 * kHour + 30 * kS, 59 * kDay + 10 * kHour + 40 * kS, "", {}, {}});

  // Asked for by number, the call gives the title its own start, on day 1 after the first date.
  const auto call = collector.Build({1, std::nullopt, std::nullopt});
  ASSERT_TRUE(call);
  EXPECT_EQ(TitleLine(*call), "R2 digital   ·   call 1   ·   2026-01-02 10:00:04.970");
  // The window opens at 10:00:00 and has no end, so it holds call 2 whole; the title then names
  // the call and takes its start, 10:00:30, not the window's.
  const auto window = collector.Build({std::nullopt, 59 * kDay + 10 * kHour, std::nullopt});
  ASSERT_TRUE(window);
  EXPECT_EQ(TitleLine(*window), "R2 digital   ·   call 2   ·   2026-03-01 10:00:30.000");
  // Five seconds into call 2 the window cuts it, so the title names no call and shows the window's
  // own start.
  const auto late = collector.Build({std::nullopt, 59 * kDay + 10 * kHour + 35 * kS, std::nullopt});
  ASSERT_TRUE(late);
  EXPECT_EQ(TitleLine(*late), "R2 digital   ·   2026-03-01 10:00:35.000");

  Picture undated = testing::DesignedDecadicCall();
  // With an empty date the title drops the date part, and the extra day in the start below leaves
  // no trace: only 10:00:00.000 is shown.
  undated.title.date = {};
  undated.title.start = kDay + 10 * kHour;
  EXPECT_EQ(TitleLine(undated), "CL/OCL   ·   call 2   ·   10:00:00.000   ·   digits 301");
  // One second before midnight belongs to the day before. Division that truncates toward zero
  // would give day 0 here, so the day has to be rounded down.
  EXPECT_EQ(DayOf(kFirstDay, -kS), std::chrono::year_month_day{std::chrono::year{2025} / 12 / 31});
}

TEST(CaptionsTest, AxisTimesAreRoundedNotCut) {
  const struct {
    Micros time;
    // Digits after the second; 0 stops at whole seconds and -1 at minutes, so 10:29:31 becomes
    // 10:30.
    int decimals;
    const char* text;
  } cases[] = {
      {10 * kHour + 4 * kS + 970 * kMs, 1, "10:00:05.0"},
      {10 * kHour + 4 * kS + 949 * kMs, 1, "10:00:04.9"},
      {(5 * 3600 + 38 * 60 + 24) * kS + 971 * kMs, 0, "05:38:25"},
      {(5 * 3600 + 38 * 60 + 24) * kS + 499 * kMs, 0, "05:38:24"},
      {10 * kHour + 4 * kS + 9705, 3, "10:00:04.010"},
      {10 * kHour + 29 * 60 * kS + 31 * kS, -1, "10:30"},
      {kDay - 40 * kMs, 1, "00:00:00.0"},                  // rounds over midnight
      {3 * kDay + 12 * kHour + 250 * kMs, 0, "12:00:00"},  // a later day: its time of day
  };
  for (const auto& c : cases) EXPECT_EQ(RoundedTimeText(c.time, c.decimals), c.text) << c.time;
}

TEST(CaptionsTest, TheAxisLabelsTheCallsBoundariesAndTheDatesOfAPictureOverMidnight) {
  Picture r2 = testing::DesignedR2Call();
  r2.phases[3].name = "answer";  // as the analysis names it; "seizure acknowledged" is no phase
  std::vector<std::string> names;
  for (const AxisCaption& boundary : PhaseBoundaries(r2)) {
    // Strictly after the left edge, so the idle phase that opens the picture gets no caption.
    EXPECT_GT(boundary.time, r2.from);
    EXPECT_EQ(boundary.text, RoundedTimeText(boundary.time, 3));
    for (const PhaseSpan& phase : r2.phases) {
      if (phase.start == boundary.time) names.push_back(phase.name);
    }
  }
  // The comparison is exact: it also proves that neither "seizure acknowledged" nor the closing
  // idle phase is labelled.
  EXPECT_EQ(names, (std::vector<std::string>{"seizure", "answer", "clear-back", "clear-forward"}));

  EXPECT_TRUE(AxisDates(r2).empty());  // within one day
  Picture night = r2;
  night.title.date = kFirstDay;
  // From 20 s before the first midnight to 5 s after the second, the picture touches three days:
  // one date at the left edge and one at each midnight.
  night.from = kDay - 20 * kS;
  night.to = 2 * kDay + 5 * kS;
  const std::vector<AxisCaption> dates = AxisDates(night);
  ASSERT_EQ(dates.size(), 3u);
  EXPECT_EQ(dates[0].time, night.from);
  EXPECT_EQ(dates[0].text, "2026-01-01");
  EXPECT_EQ(dates[1].time, kDay);
  EXPECT_EQ(dates[1].text, "2026-01-02");
  EXPECT_EQ(dates[2].text, "2026-01-03");
}

}  // namespace
}  // namespace veltrano::diagram
