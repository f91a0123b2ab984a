// SPDX-License-Identifier: GPL-3.0-or-later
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

// A day of R2 calls one after another, fed into collectors as the analysis feeds them: each
// call's changes carry its number, its finding and the call itself come when it ends.
constexpr int kDayCalls = 400;
constexpr Micros kCallEvery = 30 * kS;

template <typename... Collectors>
void FeedDay(std::size_t& most_kept, Collectors&... collectors) {
  const struct {
    LineCode code;
    Micros at;
    const char* phase;
  } steps[] = {{10, 0, "seizure"},
               {11, 120 * kMs, "seizure-ack"},
               {9, 2 * kS, "answer"},
               {8, 7 * kS, "metering"},
               {9, 7 * kS + 150 * kMs, "answer"},
               {11, 15 * kS, "clear-back"},
               {1, 16 * kS, "clear-forward"},
               {2, 16 * kS + 200 * kMs, "idle"}};
  (collectors.Change(kTen - kS, 2, "idle"), ...);
  for (int n = 1; n <= kDayCalls; ++n) {
    const Micros start = kTen + (n - 1) * kCallEvery;
    for (const auto& step : steps) {
      (collectors.Change(start + step.at, step.code, step.phase, n), ...);
      most_kept = std::max({most_kept, collectors.KeptChanges()...});
    }
    (collectors.Finding(start + 7 * kS, "timing: call " + std::to_string(n)), ...);
    (collectors.Call({n,
                      start,
                      start + 16 * kS + 200 * kMs,
                      std::to_string(n),
                      {},
                      {{start + 7 * kS, start + 7 * kS + 150 * kMs}}}),
     ...);
  }
}

void ExpectSamePicture(const Picture& kept, const Picture& whole) {
  EXPECT_EQ(kept.from, whole.from);
  EXPECT_EQ(kept.to, whole.to);
  EXPECT_EQ(kept.initial_code, whole.initial_code);
  ASSERT_EQ(kept.changes.size(), whole.changes.size());
  for (std::size_t i = 0; i < kept.changes.size(); ++i) {
    EXPECT_EQ(kept.changes[i].time, whole.changes[i].time);
    EXPECT_EQ(kept.changes[i].code, whole.changes[i].code);
  }
  ASSERT_EQ(kept.phases.size(), whole.phases.size());
  for (std::size_t i = 0; i < kept.phases.size(); ++i) {
    EXPECT_EQ(kept.phases[i].name, whole.phases[i].name);
    EXPECT_EQ(kept.phases[i].start, whole.phases[i].start);
    EXPECT_EQ(kept.phases[i].end, whole.phases[i].end);
  }
  EXPECT_EQ(kept.findings.size(), whole.findings.size());
  EXPECT_EQ(kept.calls.size(), whole.calls.size());
  EXPECT_EQ(kept.metering.size(), whole.metering.size());
  EXPECT_EQ(kept.title.call, whole.title.call);
  EXPECT_EQ(kept.title.start, whole.title.start);
}

// Told what is drawn, a collector keeps only that: one call, or a window of a few minutes, of
// a day of calls, and draws the same picture as one that kept the whole day.
TEST(PictureCollectorKeepingTest, OneCallOrAWindowKeepsOnlyWhatThePictureShows) {
  const PictureTitle title{"day.rec", "R2 digital", std::nullopt, kDate, 0, ""};
  const DiagramSelection cases[] = {
      OfCall(1),
      OfCall(kDayCalls / 2),
      OfCall(kDayCalls),
      Window(kTen + 100 * kCallEvery + 3 * kS, kTen + 104 * kCallEvery),
      Window(kTen + (kDayCalls - 2) * kCallEvery, kTen + 1000 * kCallEvery),  // to past the end
      {std::nullopt, std::nullopt, kTen + 2 * kCallEvery},                    // from the start
  };
  for (const DiagramSelection& selection : cases) {
    SCOPED_TRACE(selection.call ? "call " + std::to_string(*selection.call) : "a window");
    PictureCollector whole(title);
    PictureCollector kept(title, selection);
    std::size_t ignored = 0;
    std::size_t most_kept = 0;
    FeedDay(ignored, whole);
    FeedDay(most_kept, kept);
    EXPECT_LE(most_kept, 8u * 5 + 2);  // a few calls' changes, never the day's 3200
    const auto expected = whole.Build(selection);
    const auto picture = kept.Build(selection);
    ASSERT_TRUE(expected);
    ASSERT_TRUE(picture);
    ExpectSamePicture(*picture, *expected);
    EXPECT_FALSE(kept.TooFull());
  }
  PictureCollector missing(title, OfCall(kDayCalls + 1));
  std::size_t most_kept = 0;
  FeedDay(most_kept, missing);
  EXPECT_LE(most_kept, 8u);
  EXPECT_FALSE(missing.HasCall(kDayCalls + 1));
  EXPECT_FALSE(missing.Build(OfCall(kDayCalls + 1)));
}

// Past the most changes a picture can show the collector keeps nothing and counts what the
// selection holds, for the refusal to say.
TEST(PictureCollectorKeepingTest, ASelectionTooFullKeepsNothingAndCountsItsCallsAndChanges) {
  const PictureTitle title{"day.rec", "R2 digital", std::nullopt, kDate, 0, ""};
  PictureCollector whole(title, {}, 100);
  std::size_t most_kept = 0;
  FeedDay(most_kept, whole);
  EXPECT_LE(most_kept, 101u);
  EXPECT_EQ(whole.KeptChanges(), 0u);
  ASSERT_TRUE(whole.TooFull());
  EXPECT_EQ(whole.TooFull()->calls, kDayCalls);
  EXPECT_EQ(whole.TooFull()->changes, 1 + 8 * kDayCalls);
  EXPECT_FALSE(whole.Build({}));

  // Ten calls' window: 80 changes and the idle line before them, the calls it touches.
  PictureCollector window(title, Window(kTen + 10 * kCallEvery - kS, kTen + 20 * kCallEvery - kS),
                          50);
  FeedDay(most_kept, window);
  ASSERT_TRUE(window.TooFull());
  EXPECT_EQ(window.TooFull()->calls, 10);
  EXPECT_EQ(window.TooFull()->changes, 80);

  PictureCollector fits(title, Window(kTen + 10 * kCallEvery - kS, kTen + 20 * kCallEvery - kS),
                        80);
  FeedDay(most_kept, fits);
  EXPECT_FALSE(fits.TooFull());
  EXPECT_TRUE(fits.Build(Window(kTen + 10 * kCallEvery - kS, kTen + 20 * kCallEvery - kS)));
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
