// SPDX-License-Identifier: GPL-3.0-or-later
// The time-of-day field, the headings and the change records as the screen and the LogFile get
// them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/monitor/console/screen_writer.h"
#include "doubles/fake_clock.h"
#include "doubles/fake_status_port.h"
#include "doubles/memory_file_system.h"
#include "doubles/memory_output.h"
#include "doubles/scripted_keyboard.h"
#include "doubles/test_machine.h"
#include "apps/monitor/failure/run_ending.h"
#include "systems/code_table.h"
#include "apps/monitor/logfile/log_file.h"
#include "platform/machine/machine.h"
#include "platform/ports/status_port.h"
#include "platform/process/clock.h"
#include "platform/terminal/cell_memory_display.h"
#include "platform/terminal/direct_console.h"
#include "platform/terminal/display.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/standard_output.h"
#include "apps/monitor/records/records.h"

namespace veltrano {
namespace {

// A clock that gives the listed readings one per call; the last one stands still. `on_read`, when
// set, is called at every reading, so that a case can see what was written by then.
class SequenceClock : public Clock {
 public:
  explicit SequenceClock(std::vector<TimeOfDay> readings) : readings_(std::move(readings)) {}
  TimeOfDay ReadTimeOfDay() override {
    if (on_read) on_read();
    const TimeOfDay now = readings_[next_];
    if (next_ + 1 < readings_.size()) ++next_;
    ++reads_;
    return now;
  }
  int reads() const { return reads_; }

  std::function<void()> on_read;

 private:
  std::vector<TimeOfDay> readings_;
  std::size_t next_ = 0;
  int reads_ = 0;
};

TEST(FormatTimeOfDay, RoundsToTheNearestSecondWithoutWrappingTheHour) {
  struct Case {
    TimeOfDay now;
    const char* field;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, "00:00:00"},     {{9, 5, 7, 0}, "09:05:07"},
      {{9, 59, 59, 49}, "09:59:59"},  {{9, 59, 59, 50}, "10:00:00"},
      {{12, 34, 58, 99}, "12:34:59"}, {{12, 34, 59, 50}, "12:35:00"},
      {{23, 59, 59, 49}, "23:59:59"}, {{23, 59, 59, 50}, "24:00:00"},
      {{23, 59, 59, 99}, "24:00:00"},
  };
  for (const Case& c : cases) {
    FakeClock clock(c.now);
    EXPECT_EQ(FormatTimeOfDay(clock), c.field)
        << c.now.hours << ":" << c.now.minutes << ":" << c.now.seconds << "." << c.now.hundredths;
  }
}

TEST(FormatTimeOfDay, ReadsTheClockAfreshEveryTime) {
  SequenceClock clock({{10, 0, 0, 0}, {10, 0, 1, 0}});
  EXPECT_EQ(FormatTimeOfDay(clock), "10:00:00");
  EXPECT_EQ(FormatTimeOfDay(clock), "10:00:01");
}

constexpr char kLogPath[] = "C:\\DECODE\\RUN1.TXT";

// The machine of doubles, with a LogFile on it.
// Screen output redirected: every byte the screen gets lands in `output`.
struct RecordsFixture : ::testing::Test, TestMachine {
  RecordsFixture() : TestMachine(ConsoleFlags{true, false}) {}

  FakeClock& fake_clock = clock;
  std::unique_ptr<LogFile> log_file;

  void SetUp() override {
    files.AddFolder("C:\\DECODE");
    log_file = LogFile::CreateLogFile(kLogPath, files, ending);
  }
  std::string Closed() {
    log_file->Close(location::kCloseLogFile);
    return files.Contents(kLogPath);
  }
};

struct HeadingCase {
  SignallingType type;
  std::size_t file_size;
};

class Headings : public RecordsFixture, public ::testing::WithParamInterface<HeadingCase> {};

TEST_P(Headings, AreTheWholeFileOfARunWithoutChanges) {
  const std::string expected =
      "                             Ch.1   Ch.2\r\n"
      // " Время:     Интервал:      Forward Backward   Сигнализация:"
      " \x82\xE0\xA5\xAC\xEF:     \x88\xAD\xE2\xA5\xE0\xA2\xA0\xAB:      Forward Backward   "
      "\x91\xA8\xA3\xAD\xA0\xAB\xA8\xA7\xA0\xE6\xA8\xEF:\r\n"
      // "             (сек.)    Код:   a-b   a-b     " and the title
      "             (\xE1\xA5\xAA.)    \x8A\xAE\xA4:   a-b   a-b     " +
      std::string(Title(GetParam().type)) + "\r\n\r\n";
  WriteHeadings(screen, *log_file, Title(GetParam().type));
  const std::string contents = Closed();
  EXPECT_EQ(contents.size(), GetParam().file_size);
  EXPECT_EQ(contents, expected);
  // The screen gets the same lines (redirected, its line ends are CR LF too).
  EXPECT_EQ(output.bytes(), expected);
}

INSTANTIATE_TEST_SUITE_P(ThreeSystems, Headings,
                         ::testing::Values(HeadingCase{1, 175}, HeadingCase{2, 166},
                                           HeadingCase{3, 164}));

using ChangeRecords = RecordsFixture;

TEST_F(ChangeRecords, FileLineIsTheThreeFieldsAndCrLf) {
  FakeClock line_clock({9, 15, 3, 0});
  WriteChangeRecord(screen, *log_file, line_clock, 0.5, LoadCodeTable(1)[0]);
  EXPECT_EQ(Closed(), "09:15:03    0.50000           1-0   0-0\r\n");
  EXPECT_EQ(output.bytes(), "09:15:03    0.50000           1-0   0-0\r\n");
}

TEST_F(ChangeRecords, TheFileLineReadsItsOwnTimeOfDay) {
  SequenceClock line_clock({{9, 15, 3, 49}, {9, 15, 3, 50}});
  // What the screen holds at each reading: nothing of the record at the first, the whole screen
  // line at the second.
  std::vector<std::string> screen_at_reading;
  line_clock.on_read = [&] { screen_at_reading.push_back(output.bytes()); };
  WriteChangeRecord(screen, *log_file, line_clock, 1.37890625, LoadCodeTable(1)[9]);
  const std::string screen_line = "09:15:03    1.37891           0-0   0-1       ANSWER\r\n";
  EXPECT_EQ(screen_at_reading, (std::vector<std::string>{"", screen_line}));
  EXPECT_EQ(output.bytes(), screen_line);
  EXPECT_EQ(Closed(), "09:15:04    1.37891           0-0   0-1       ANSWER\r\n");
}

TEST_F(ChangeRecords, LongestLineIsOneFileLine) {
  FakeClock line_clock({10, 0, 0, 0});
  WriteChangeRecord(screen, *log_file, line_clock, 0.0, LoadCodeTable(3)[2]);
  const std::string line = "10:00:00    0.00000" + std::string(LoadCodeTable(3)[2]);
  EXPECT_EQ(line.size(), 84u);
  EXPECT_EQ(Closed(), line + "\r\n");
}

TEST_F(ChangeRecords, ChangeAwaitedAcrossMidnightOverflowsTheField) {
  FakeClock line_clock({0, 0, 0, 50});
  // From 23:59:59.00 to 00:00:00.50.
  WriteChangeRecord(screen, *log_file, line_clock, 0.5 - 86399.0, LoadCodeTable(1)[2]);
  const std::string contents = Closed();
  EXPECT_EQ(contents, "00:00:01%-86398.50000           1-0   1-0       IDLE / RELEASE GUARD\r\n");
  EXPECT_EQ(contents.find("           1-0"), 21u);  // column 22
}

// The screen line on the display: the fit rule may move the code-table line whole to the next
// row; the interval field never moves.
TEST_F(ChangeRecords, ScreenLineMovesALongCodeLineToTheNextRow) {
  struct Case {
    const char* name;
    double interval;
    SignallingType type;
    LineCode code;
    bool moves;
  };
  const Case cases[] = {
      {"61 characters fill the row to column 80", 0.0, 2, 8, false},
      {"63 characters move", 0.0, 2, 5, true},
      {"65 characters move", 0.0, 3, 2, true},
      {"after the overflow form 61 characters move", -86399.5, 2, 8, true},
      {"after the overflow form 47 characters fit", -86399.5, 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellMemoryDisplay screen_display;
    MemoryOutput unused;
    ScreenWriter console(screen_display, unused, false);
    console.ClearScreen();
    FakeClock line_clock({10, 0, 0, 0});
    const std::string_view code_line = LoadCodeTable(c.type)[c.code];
    WriteChangeRecord(console, *log_file, line_clock, c.interval, code_line);
    WriteChangeRecord(console, *log_file, line_clock, c.interval, code_line);
    const std::string time_and_interval = "10:00:00" + FormatInterval(c.interval);
    if (c.moves) {
      EXPECT_EQ(screen_display.RowText(1), time_and_interval);
      EXPECT_EQ(screen_display.RowText(2), code_line);
      EXPECT_EQ(screen_display.RowText(3), time_and_interval);
      EXPECT_EQ(screen_display.RowText(4), code_line);
      EXPECT_EQ(screen_display.Cursor(), (CursorPosition{5, 1}));
    } else {
      // A row filled to column 80 leaves no empty row behind it.
      EXPECT_EQ(screen_display.RowText(1), time_and_interval + std::string(code_line));
      EXPECT_EQ(screen_display.RowText(2), time_and_interval + std::string(code_line));
      EXPECT_EQ(screen_display.Cursor(), (CursorPosition{3, 1}));
    }
  }
  // The file lines are never broken.
  const std::string contents = Closed();
  EXPECT_EQ(contents.find("\r\n           "), std::string::npos);
}

TEST_F(ChangeRecords, RedirectedScreenBreaksWhereTheDisplayWould) {
  FakeClock line_clock({10, 0, 0, 0});
  WriteChangeRecord(screen, *log_file, line_clock, 0.0, LoadCodeTable(3)[2]);
  EXPECT_EQ(output.bytes(), "10:00:00    0.00000\r\n" + std::string(LoadCodeTable(3)[2]) + "\r\n");
  EXPECT_EQ(Closed(), "10:00:00    0.00000" + std::string(LoadCodeTable(3)[2]) + "\r\n");
}

}  // namespace
}  // namespace veltrano
