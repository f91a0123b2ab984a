#include "diagram/picture_collector.h"

#include <gtest/gtest.h>

#include "diagram/designed_calls.h"

namespace veltrano::diagram {
namespace {

using testing::kMs;
using testing::kS;

const std::chrono::year_month_day kDate{std::chrono::year{2026} / 12 / 23};
constexpr Micros kTen = 10 * kMicrosecondsPerHour;

DiagramSelection OfCall(int number) { return {number, std::nullopt, std::nullopt}; }
DiagramSelection Window(Micros from, Micros to) { return {std::nullopt, from, to}; }

// Two R2 calls a minute apart: call 1 metered twice, call 2 unanswered; a finding in each.
class PictureCollectorTest : public ::testing::Test {
 protected:
  PictureCollectorTest() : collector_({"two.trace", "R2 digital", std::nullopt, kDate, 0, ""}) {
    collector_.Change(kTen, 2, "idle");
    collector_.Change(kTen + 5 * kS, 10, "seizure");
    collector_.Change(kTen + 5 * kS + 100 * kMs, 11, "seizure-ack");
    collector_.Change(kTen + 8 * kS, 9, "answer");
    collector_.Change(kTen + 10 * kS, 8, "metering");
    collector_.Change(kTen + 10 * kS + 150 * kMs, 9, "answer");
    collector_.Change(kTen + 12 * kS, 8, "metering");
    collector_.Change(kTen + 12 * kS + 150 * kMs, 9, "answer");
    collector_.Change(kTen + 20 * kS, 1, "clear-forward");
    collector_.Change(kTen + 20 * kS + 300 * kMs, 2, "idle");
    collector_.Finding(kTen + 5 * kS + 100 * kMs, "timing: fast");
    collector_.Call({1,
                     kTen + 5 * kS,
                     kTen + 20 * kS + 300 * kMs,
                     "",
                     {},
                     {{kTen + 10 * kS, kTen + 10 * kS + 150 * kMs},
                      {kTen + 12 * kS, kTen + 12 * kS + 150 * kMs}}});
    collector_.Change(kTen + 80 * kS, 10, "seizure");
    collector_.Change(kTen + 80 * kS + 90 * kMs, 11, "seizure-ack");
    collector_.Change(kTen + 95 * kS, 3, "clear-forward");
    collector_.Change(kTen + 95 * kS + 200 * kMs, 2, "idle");
    collector_.Finding(kTen + 95 * kS, "unexpected transition");
    collector_.Call({2, kTen + 80 * kS, kTen + 95 * kS + 200 * kMs, "", {}, {}});
  }
  PictureCollector collector_;
};

TEST_F(PictureCollectorTest, ACallIsCutWithItsMarginAndOnlyItsOwnMarks) {
  const auto picture = collector_.Build(OfCall(2));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->from, kTen + 79 * kS);
  EXPECT_EQ(picture->to, kTen + 95 * kS + 200 * kMs + kCallMargin);
  EXPECT_EQ(picture->initial_code, 2);  // the idle line before the seizure
  ASSERT_EQ(picture->changes.size(), 4u);
  EXPECT_EQ(picture->changes.front().time, kTen + 80 * kS);
  ASSERT_EQ(picture->phases.size(), 5u);
  EXPECT_EQ(picture->phases.front().name, "idle");
  EXPECT_EQ(picture->phases.front().start, picture->from);  // clipped
  EXPECT_EQ(picture->phases.back().end, picture->to);
  ASSERT_EQ(picture->findings.size(), 1u);
  EXPECT_EQ(picture->findings.front().text, "unexpected transition");
  ASSERT_EQ(picture->calls.size(), 1u);
  EXPECT_TRUE(picture->metering.empty());
  EXPECT_EQ(picture->title.call, 2);
  EXPECT_EQ(picture->title.start, kTen + 80 * kS);
  EXPECT_EQ(picture->title.file, "two.trace");

  EXPECT_FALSE(collector_.Build(OfCall(3)));
  EXPECT_TRUE(collector_.HasCall(1));
  EXPECT_FALSE(collector_.HasCall(3));
}

TEST_F(PictureCollectorTest, TheWholeInputAndAWindow) {
  const auto whole = collector_.Build({});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->from, kTen);
  EXPECT_EQ(whole->changes.size(), 13u);
  EXPECT_EQ(whole->calls.size(), 2u);
  EXPECT_EQ(whole->findings.size(), 2u);
  EXPECT_FALSE(whole->title.call);
  // Metering and answer alternate, each a phase of its own; the pulses are counted per call.
  ASSERT_EQ(whole->metering.size(), 2u);
  EXPECT_EQ(whole->metering[1].count, 2);

  // A window inside call 1, from the second metering pulse on: the code in force at its start.
  const auto window = collector_.Build(Window(kTen + 11 * kS, kTen + 30 * kS));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->initial_code, 9);
  EXPECT_EQ(window->changes.size(), 4u);
  ASSERT_EQ(window->metering.size(), 1u);
  EXPECT_EQ(window->metering.front().count, 2);
  EXPECT_EQ(window->phases.front().name, "answer");
  EXPECT_EQ(window->phases.front().start, kTen + 11 * kS);
  EXPECT_FALSE(window->title.call);  // call 1 is cut, so the title names none
  EXPECT_EQ(window->title.start, kTen + 11 * kS);
  // A window that holds call 2 whole names it, with the call's start, not the window's.
  const auto second = collector_.Build(Window(kTen + 60 * kS, kTen + 100 * kS));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->title.call, 2);
  EXPECT_EQ(second->title.start, kTen + 80 * kS);
  EXPECT_FALSE(collector_.Build(Window(kTen + 3600 * kS, kTen + 7200 * kS)));
  EXPECT_FALSE(collector_.Build(Window(kTen + 30 * kS, kTen + 20 * kS)));
}

TEST(ParseDiagramTimeTest, TimesOfDayAndDatedTimes) {
  const Micros day_of = kMicrosecondsPerDay + kTen;  // the input began on the day after kDate
  const struct {
    const char* text;
    std::optional<Micros> time;
  } cases[] = {
      {"14:58", kMicrosecondsPerDay + 14 * kMicrosecondsPerHour + 58 * kMicrosecondsPerMinute},
      {"14:58:46", kMicrosecondsPerDay + (14 * 3600 + 58 * 60 + 46) * kS},
      {"14:58:46.5", kMicrosecondsPerDay + (14 * 3600 + 58 * 60 + 46) * kS + 500 * kMs},
      {"00:00:00.000001", kMicrosecondsPerDay + 1},
      {"2026-12-23T14:58", 14 * kMicrosecondsPerHour + 58 * kMicrosecondsPerMinute},
      {"2026-12-25 00:00:01", 2 * kMicrosecondsPerDay + kS},
      {"24:00", std::nullopt},
      {"14:60", std::nullopt},
      {"14:58:46.", std::nullopt},
      {"14:58:46.1234567", std::nullopt},
      {"1:58", std::nullopt},
      {"14:58x", std::nullopt},
      {"2026-13-01T10:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDiagramTime(c.text, kDate, day_of), c.time) << c.text;
}

}  // namespace
}  // namespace veltrano::diagram
