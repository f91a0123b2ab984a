// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/trace_sources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "doubles/fake_waiter.h"

namespace veltrano {
namespace {

using std::chrono::milliseconds;

// Every wait ends at once, as if a key had come: the reads of a test never block.
FakeWaiter g_no_wait;

std::vector<int> Hms(const TimeOfDay& t) { return {t.hours, t.minutes, t.seconds, t.hundredths}; }

std::vector<Observation> Trace(const char* text) { return ParseTrace(text, "test"); }

TEST(ReplaySourceTest, TheWholeRunExample) {
  // Inputs standing at LineCode 2 at 10:15:30.00, the change to LineCode 10 at 10:15:33.50.
  ReplaySource source(Trace("10:15:30.00 20\n10:15:33.50 A0\n"), g_no_wait);
  // The first capture turn: its clock reading, the first poll, the change's clock reading.
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{10, 15, 30, 0}));
  EXPECT_EQ(source.ReadStatusPort(), 0x20);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{10, 15, 30, 0}));
  // The second turn begins with the clock still at 10:15:30.00; its first poll brings the
  // change, and the clock has jumped to it.
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{10, 15, 30, 0}));
  EXPECT_EQ(source.ReadStatusPort(), 0xA0);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{10, 15, 33, 50}));
  // After the last event the value and the clock stand still.
  for (int poll = 0; poll < 5; ++poll) EXPECT_EQ(source.ReadStatusPort(), 0xA0);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{10, 15, 33, 50}));
}

TEST(ReplaySourceTest, ClockReadsNeverMoveTheTrace) {
  ReplaySource source(Trace("10:00:00.00 20\n10:00:01.00 A0\n"), g_no_wait);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{10, 0, 0, 0}));
  EXPECT_EQ(source.ReadStatusPort(), 0x20);
}

TEST(ReplaySourceTest, StepsOneEventPerRepeatedValue) {
  // A repeated value is an event of its own: it takes one read, and its time is on the clock.
  ReplaySource source(Trace("10:00:00.00 20\n10:00:01.00 20\n10:00:02.00 A0\n10:00:03.00 B0\n"),
                      g_no_wait);
  EXPECT_EQ(source.ReadStatusPort(), 0x20);
  EXPECT_EQ(source.ReadStatusPort(), 0x20);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{10, 0, 1, 0}));
  EXPECT_EQ(source.ReadStatusPort(), 0xA0);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{10, 0, 2, 0}));
  EXPECT_EQ(source.ReadStatusPort(), 0xB0);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{10, 0, 3, 0}));
}

TEST(ReplaySourceTest, AChangeAwaitedAcrossMidnight) {
  ReplaySource source(Trace("23:59:59.00 20\n00:00:00.50 A0\n"), g_no_wait);
  EXPECT_EQ(source.ReadStatusPort(), 0x20);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{23, 59, 59, 0}));
  EXPECT_EQ(source.ReadStatusPort(), 0xA0);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{0, 0, 0, 50}));
}

TEST(ReplaySourceTest, ASingleEventStandsStill) {
  ReplaySource source(Trace("08:00:00.00 00\n"), g_no_wait);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(source.ReadStatusPort(), 0x00);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{8, 0, 0, 0}));
}

TEST(PlaySourceTest, EachEventComesWhenItsTimeHasPassedSinceTheStart) {
  PlaySource source(Trace("23:59:59.00 20\n23:59:59.50 A0\n00:00:01.00 B0\n"), g_no_wait);
  EXPECT_EQ(source.ValueAt(milliseconds(0)), 0x20);
  EXPECT_EQ(source.ValueAt(milliseconds(499)), 0x20);
  EXPECT_EQ(source.ValueAt(milliseconds(500)), 0xA0);
  EXPECT_EQ(source.ValueAt(milliseconds(1999)), 0xA0);
  EXPECT_EQ(source.ValueAt(milliseconds(2000)), 0xB0);  // across midnight
  EXPECT_EQ(source.ValueAt(std::chrono::hours(5)), 0xB0);
  EXPECT_EQ(source.ValueAt(milliseconds(100)), 0x20);  // asked out of order
}

TEST(DemoSourceTest, PlaysAnR2CallInOrderAndOverAgain) {
  milliseconds cycle{0};
  for (const DemoStep& step : DemoSource::Call()) cycle += step.duration;

  std::vector<int> codes;
  for (milliseconds at{0}; at < cycle; at += milliseconds(10)) {
    int code = DemoSource::ValueAt(at) / 16;
    if (codes.empty() || codes.back() != code) codes.push_back(code);
  }
  // Idle, seizure, seizure acknowledgement, answer, three metering pulses, clear-back,
  // clear-forward, release guard.
  EXPECT_EQ(codes, (std::vector<int>{2, 10, 11, 9, 8, 9, 8, 9, 8, 9, 11, 3, 2}));
  EXPECT_EQ(DemoSource::ValueAt(cycle), DemoSource::ValueAt(milliseconds(0)));
  for (milliseconds at{0}; at < cycle; at += milliseconds(10)) {
    EXPECT_EQ(DemoSource::ValueAt(at) & 0x0F, 0);
  }
}

TEST(ReplaySourceTest, AfterItsLastEventAReadWaitsForTheKeyAlone) {
  FakeWaiter waiter;
  ReplaySource source(Trace("10:00:00.00 20\n10:00:01.00 A0\n"), waiter);
  // Virtual time: every read up to the last event comes at once.
  EXPECT_EQ(source.ReadStatusPort(), 0x20);
  EXPECT_EQ(source.ReadStatusPort(), 0xA0);
  EXPECT_TRUE(waiter.calls().empty());
  // Then each read waits, without a deadline and on no descriptor: only a key ends the wait.
  EXPECT_EQ(source.ReadStatusPort(), 0xA0);
  EXPECT_EQ(source.ReadStatusPort(), 0xA0);
  ASSERT_EQ(waiter.calls().size(), 2u);
  for (const WaitCall& call : waiter.calls()) {
    EXPECT_FALSE(call.deadline.has_value());
    EXPECT_TRUE(call.fds.empty());
  }
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{10, 0, 1, 0}));
}

TEST(PlaySourceTest, AStandingValueSleepsUntilTheNextEventsMoment) {
  FakeWaiter waiter;
  waiter.set_end(WaitEnd::kDeadline);
  waiter.set_virtual_time();
  // A repeated value is an event of its own; the last event stands for good.
  PlaySource source(Trace("10:00:00.00 20\n10:00:00.03 20\n10:00:00.05 A0\n"), waiter);
  EXPECT_EQ(source.ReadStatusPort(), 0x20);  // the first read never waits
  EXPECT_TRUE(waiter.calls().empty());
  EXPECT_EQ(source.ReadStatusPort(), 0x20);  // woken by the repeated event: no change yet
  EXPECT_EQ(source.ReadStatusPort(), 0xA0);  // the change, the moment it is due
  ASSERT_EQ(waiter.calls().size(), 2u);
  ASSERT_TRUE(waiter.calls()[0].deadline && waiter.calls()[1].deadline);
  // The deadlines are the events' moments: 30 ms and 50 ms after the same start.
  EXPECT_EQ(*waiter.calls()[1].deadline - *waiter.calls()[0].deadline, milliseconds(20));
  EXPECT_EQ(*waiter.calls()[0].deadline - waiter.calls()[0].at, milliseconds(30));
  // After the last event the wait has no deadline.
  waiter.set_end(WaitEnd::kAttention);
  EXPECT_EQ(source.ReadStatusPort(), 0xA0);
  ASSERT_EQ(waiter.calls().size(), 3u);
  EXPECT_FALSE(waiter.calls()[2].deadline.has_value());
}

TEST(PlaySourceTest, AKeyEndsTheWaitAndTheReadGivesTheValueThatStands) {
  FakeWaiter waiter;  // ends every wait as a key does, at once
  PlaySource source(Trace("10:00:00.00 20\n10:10:00.00 A0\n"), waiter);
  EXPECT_EQ(source.ReadStatusPort(), 0x20);
  EXPECT_EQ(source.ReadStatusPort(), 0x20);
  ASSERT_EQ(waiter.calls().size(), 1u);
  ASSERT_TRUE(waiter.calls()[0].deadline.has_value());
  EXPECT_GT(*waiter.calls()[0].deadline - waiter.calls()[0].at, std::chrono::minutes(9));
}

struct DemoChangeCase {
  int at_ms;
  int next_ms;
};

class DemoNextChangeTest : public testing::TestWithParam<DemoChangeCase> {};

TEST_P(DemoNextChangeTest, IsTheNextStepThatShowsAnotherByte) {
  const auto next = DemoSource::NextChangeAfter(milliseconds(GetParam().at_ms));
  EXPECT_EQ(next, milliseconds(GetParam().next_ms));
  // Just before it the byte is still the one at the start; at it, another.
  EXPECT_EQ(DemoSource::ValueAt(next - milliseconds(1)),
            DemoSource::ValueAt(milliseconds(GetParam().at_ms)));
  EXPECT_NE(DemoSource::ValueAt(next), DemoSource::ValueAt(milliseconds(GetParam().at_ms)));
}

// The call: idle 3000, seizure 300, acknowledgement 2500, answer 3000, pulse 150, answer 2000,
// pulse 150, answer 2000, pulse 150, answer 3000, clear-back 2000, clear-forward 1000, release
// guard 3000 (idle again): 22 250 ms a round.
INSTANTIATE_TEST_SUITE_P(
    AcrossTheCall, DemoNextChangeTest,
    testing::Values(DemoChangeCase{0, 3000}, DemoChangeCase{2999, 3000}, DemoChangeCase{3000, 3300},
                    DemoChangeCase{8800, 8950},  // answer, pulse
                    DemoChangeCase{8949, 8950}, DemoChangeCase{8950, 10950},
                    // The release guard shows the idle byte: the change is the next seizure.
                    DemoChangeCase{19750, 22250 + 3000}, DemoChangeCase{22250, 22250 + 3000},
                    DemoChangeCase{22250 + 3000, 22250 + 3300}));

TEST(DemoSourceTest, AStandingByteSleepsUntilTheCallsNextChange) {
  FakeWaiter waiter;
  DemoSource source(waiter);
  const std::uint8_t first = source.ReadStatusPort();
  EXPECT_EQ(source.ReadStatusPort(), first);  // a key ended the wait at once
  ASSERT_EQ(waiter.calls().size(), 1u);
  ASSERT_TRUE(waiter.calls()[0].deadline.has_value());
  // The idle step lasts 3 s from the first read.
  const auto left = *waiter.calls()[0].deadline - waiter.calls()[0].at;
  EXPECT_GT(left, milliseconds(2900));
  EXPECT_LE(left, milliseconds(3000));
}

}  // namespace
}  // namespace veltrano
