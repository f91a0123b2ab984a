#include "platform/ports/trace_sources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace veltrano {
namespace {

using std::chrono::milliseconds;

std::vector<int> Hms(const TimeOfDay& t) { return {t.hours, t.minutes, t.seconds, t.hundredths}; }

std::vector<TraceEvent> Trace(const char* text) { return ParseTrace(text, "test"); }

TEST(ReplaySourceTest, TheWholeRunExample) {
  // Inputs standing at LineCode 2 at 10:15:30.00, the change to LineCode 10 at 10:15:33.50.
  ReplaySource source(Trace("10:15:30.00 20\n10:15:33.50 A0\n"));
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
  ReplaySource source(Trace("10:00:00.00 20\n10:00:01.00 A0\n"));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{10, 0, 0, 0}));
  EXPECT_EQ(source.ReadStatusPort(), 0x20);
}

TEST(ReplaySourceTest, StepsOneEventPerRepeatedValue) {
  // A repeated value is an event of its own: it takes one read, and its time is on the clock.
  ReplaySource source(Trace("10:00:00.00 20\n10:00:01.00 20\n10:00:02.00 A0\n10:00:03.00 B0\n"));
  EXPECT_EQ(source.ReadStatusPort(), 0x20);
  EXPECT_EQ(source.ReadStatusPort(), 0x20);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{10, 0, 1, 0}));
  EXPECT_EQ(source.ReadStatusPort(), 0xA0);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{10, 0, 2, 0}));
  EXPECT_EQ(source.ReadStatusPort(), 0xB0);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{10, 0, 3, 0}));
}

TEST(ReplaySourceTest, AChangeAwaitedAcrossMidnight) {
  ReplaySource source(Trace("23:59:59.00 20\n00:00:00.50 A0\n"));
  EXPECT_EQ(source.ReadStatusPort(), 0x20);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{23, 59, 59, 0}));
  EXPECT_EQ(source.ReadStatusPort(), 0xA0);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{0, 0, 0, 50}));
}

TEST(ReplaySourceTest, ASingleEventStandsStill) {
  ReplaySource source(Trace("08:00:00.00 00\n"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(source.ReadStatusPort(), 0x00);
  EXPECT_EQ(Hms(source.ReadTimeOfDay()), (std::vector<int>{8, 0, 0, 0}));
}

TEST(PlaySourceTest, EachEventComesWhenItsTimeHasPassedSinceTheStart) {
  PlaySource source(Trace("23:59:59.00 20\n23:59:59.50 A0\n00:00:01.00 B0\n"));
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

}  // namespace
}  // namespace veltrano
