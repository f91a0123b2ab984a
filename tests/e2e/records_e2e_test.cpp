// SPDX-License-Identifier: GPL-3.0-or-later
// Headings and change records to the byte, through replay traces: the heading byte counts, the
// shortest record, the rounded time of day, and the overflow form of a change across midnight.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

using RecordsE2eTest = RunTest;

struct HeadingCase {
  int system;
  std::size_t bytes;
};
void PrintTo(const HeadingCase& c, std::ostream* os) { *os << "system " << c.system; }

class HeadingBytesTest : public RunTest, public testing::WithParamInterface<HeadingCase> {};

// A key typed ahead ends the run before the first change: the file holds the headings alone.
TEST_P(HeadingBytesTest, RunWithoutChangesLeavesTheFourHeadingLines) {
  const HeadingCase& c = GetParam();
  Start("10:00:00.00 20\n");
  program().Type("run1\r" + std::to_string(c.system) + "\rx");
  ASSERT_EQ(program().WaitExit(), 0);
  ExpectRows(8, text::Headings(c.system));
  const std::string log = Log().value_or("(no file)");
  EXPECT_EQ(log.size(), c.bytes);
  EXPECT_EQ(log, LogBytes(text::Headings(c.system)));
}

INSTANTIATE_TEST_SUITE_P(Systems, HeadingBytesTest,
                         testing::Values(HeadingCase{1, 175}, HeadingCase{2, 166},
                                         HeadingCase{3, 164}),
                         [](const auto& test_info) {
                           return "System" + std::to_string(test_info.param.system);
                         });

// System 1 to LineCode 0 at 09:15:03 after 0.5 s: 39 characters in the file and on one row.
TEST_F(RecordsE2eTest, ChangeToLineCodeZeroIsTheShortestRecord) {
  Start("09:15:02.50 20\n09:15:03.00 00\n");
  program().Type("run1\r1\r");
  const std::string first = "09:15:03    0.00000" + std::string(text::kSys1Code2);
  const std::string second = "09:15:03    0.50000" + std::string(text::kSys1Code0);
  ASSERT_EQ(second.size(), 39u);
  ASSERT_TRUE(program().WaitForRow(13, second));
  EXPECT_EQ(program().RowUntrimmed(13), second + std::string(80 - 39, ' '));
  EXPECT_EQ(program().Row(14), "");
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  std::vector<std::string> lines = text::Headings(1);
  lines.push_back(first);
  lines.push_back(second);
  EXPECT_EQ(Log(), LogBytes(lines));
}

// The time of day is rounded to the second, hundredths of 50 and up rounding up; the hour is
// not wrapped.
struct TimeCase {
  const char* name;
  const char* event;
  const char* shown;
};
void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class TimeOfDayTest : public RunTest, public testing::WithParamInterface<TimeCase> {};

TEST_P(TimeOfDayTest, TimeOfDayIsRoundedToTheSecond) {
  const TimeCase& c = GetParam();
  Start(std::string(c.event) + " 20\n");
  program().Type("run1\r1\r");
  const std::string record = std::string(c.shown) + "    0.00000" + std::string(text::kSys1Code2);
  ASSERT_TRUE(program().WaitForRow(12, record));
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  std::vector<std::string> lines = text::Headings(1);
  lines.push_back(record);
  EXPECT_EQ(Log(), LogBytes(lines));
}

INSTANTIATE_TEST_SUITE_P(Clock, TimeOfDayTest,
                         testing::Values(TimeCase{"JustBelowHalf", "09:59:59.49", "09:59:59"},
                                         TimeCase{"Half", "09:59:59.50", "10:00:00"},
                                         TimeCase{"LastHalfSecond", "23:59:59.50", "24:00:00"}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// The interval is the difference of two single-precision readings: its last decimals are
// binary fractions of the grid that the time of day lies on.
struct IntervalCase {
  const char* name;
  const char* start;
  const char* change;
  const char* field;
};
void PrintTo(const IntervalCase& c, std::ostream* os) { *os << c.name; }

class IntervalTest : public RunTest, public testing::WithParamInterface<IntervalCase> {};

TEST_P(IntervalTest, IntervalComesFromTheSingleReadings) {
  const IntervalCase& c = GetParam();
  Start(std::string(c.start) + " 20\n" + c.change + " A0\n");
  program().Type("run1\r1\r");
  const std::string code = std::string(c.field) + std::string(text::kSys1Code10);
  ASSERT_TRUE(program().WaitFor([&] { return program().Row(13).ends_with(code); }));
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  const std::string log = Log().value_or("");
  EXPECT_NE(log.find(code + "\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, IntervalTest,
    testing::Values(IntervalCase{"Noon", "12:00:00.00", "12:00:00.05", "    0.05078"},
                    IntervalCase{"Evening", "19:00:00.00", "19:00:00.05", "    0.04688"},
                    IntervalCase{"Midnight", "00:00:00.00", "00:00:00.05", "    0.05000"},
                    IntervalCase{"LastHundredth", "00:00:00.00", "23:59:59.99", "86399.99219"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// Awaited from 23:59:59.00 to 00:00:00.50: the interval 0.5 - 86399 is -86398.5, written in the
// 13-character overflow form; on the screen the 61-character line of system 2 LineCode 8 no
// longer fits behind it and moves, in the file it begins in column 22.
TEST_F(RecordsE2eTest, ChangeAcrossMidnightUsesTheOverflowForm) {
  Start("23:59:59.00 20\n00:00:00.50 80\n");
  program().Type("run1\r2\r");
  ASSERT_TRUE(program().WaitForRow(14, text::kSys2Code8));
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  const std::string first = "23:59:59    0.00000" + std::string(text::kSys2Code2);
  const std::string head = "00:00:01%-86398.50000";
  ExpectRows(12, {first, head, std::string(text::kSys2Code8), std::string(text::kClosingLine)});
  const std::string file_line = head + std::string(text::kSys2Code8);
  EXPECT_EQ(file_line.find(text::kSys2Code8), 21u);
  std::vector<std::string> lines = text::Headings(2);
  lines.push_back(first);
  lines.push_back(file_line);
  EXPECT_EQ(Log(), LogBytes(lines));
}

}  // namespace
}  // namespace veltrano::e2e
