// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs of the monitor on the platform test doubles: the dialogue, the log file, the
// capture loop and its endings.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doubles/fake_precise_clock.h"
#include "doubles/fake_status_port.h"
#include "doubles/memory_file_system.h"
#include "doubles/memory_output.h"
#include "doubles/memory_recording_file.h"
#include "doubles/scripted_keyboard.h"
#include "doubles/test_machine.h"
#include "apps/monitor/failure/run_ending.h"
#include "formats/log_record.h"
#include "formats/trace.h"
#include "systems/code_table.h"
#include "apps/monitor/monitor_run.h"
#include "apps/monitor/texts.h"
#include "platform/machine/machine.h"
#include "sources/recording_port.h"
#include "platform/ports/status_port.h"
#include "sources/trace_sources.h"
#include "platform/process/clock.h"
#include "platform/terminal/cell_memory_display.h"
#include "platform/terminal/direct_console.h"
#include "platform/terminal/display.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/standard_output.h"

namespace veltrano {
namespace {

// The replay source (the end-to-end tests' source of the inputs and the clock in virtual time),
// watched: its reads are counted, and the first read that finds the inputs standing still after
// the last event (the byte of the read before it again; the traces here never repeat a byte from
// one event to the next) calls `when_still`, once.
class WatchedReplay : public StatusPort, public Clock {
 public:
  explicit WatchedReplay(std::string_view trace)
      : replay_(std::make_unique<ReplaySource>(ParseTrace(trace, "test"))) {}
  std::uint8_t ReadStatusPort() override {
    ++reads_;
    const std::uint8_t value = replay_->ReadStatusPort();
    if (last_ == value && when_still && !still_called_) {
      still_called_ = true;
      when_still();
    }
    last_ = value;
    return value;
  }
  TimeOfDay ReadTimeOfDay() override { return replay_->ReadTimeOfDay(); }
  int reads() const { return reads_; }

  std::function<void()> when_still;

 private:
  std::unique_ptr<ReplaySource> replay_;  // held apart, so that a test can load another trace
  std::optional<std::uint8_t> last_;
  bool still_called_ = false;
  int reads_ = 0;
};

// Each byte of a text as one keystroke, as the terminal or a redirected input gives them.
std::vector<Keystroke> Typed(std::string_view text) {
  std::vector<Keystroke> keys;
  for (char c : text) keys.push_back(CharacterKey(static_cast<std::uint8_t>(c)));
  return keys;
}

constexpr char kRunPath[] = "C:\\DECODE\\RUN1.TXT";

std::string HeadingLines(SignallingType type) {
  return std::string(kHeading1) + "\r\n" + std::string(kHeading2) + "\r\n" +
         std::string(kHeading3) + std::string(Title(type)) + "\r\n\r\n";
}

// The machine of doubles for a whole run, assembled at Run() with the flags as the test left
// them; MonitorRun makes its own screen writer and ending on it.
struct RunFixture : ::testing::Test, TestMachine {
  RunFixture() : TestMachine(ConsoleFlags{true, true}) {}

  WatchedReplay line{"10:15:30.00 20\n10:15:33.50 A0\n"};

  void SetUp() override {
    files.AddFolder("C:\\DECODE");
    keyboard.set_end_when_empty(false);
  }
  void Type(std::string_view text) {
    for (const Keystroke& key : Typed(text)) keyboard.Type(key);
  }
  // A key press as soon as the inputs stand still.
  void KeyWhenStill() {
    line.when_still = [this] { keyboard.Type(CharacterKey(' ')); };
  }
  void Run() { Run(line); }
  void Run(StatusPort& source) { Run(source, line); }
  void Run(StatusPort& source, Clock& time) {
    DirectConsole console(display, output, flags.output_is_console);
    Machine run_machine{flags, source, time, keyboard, display, output, console, files};
    MonitorRun(run_machine);
  }
  std::string LogContents() const { return files.Contents(kRunPath); }
};

using MonitorRunTest = RunFixture;

TEST_F(MonitorRunTest, WholeRunLeavesTheRecordsOnScreenAndInTheFile) {
  Type("run1\r1\r");
  KeyWhenStill();
  Run();

  const std::string record1 = "10:15:30    0.00000" + std::string(LoadCodeTable(1)[2]);
  const std::string record2 = "10:15:34    3.50000" + std::string(LoadCodeTable(1)[10]);
  EXPECT_EQ(LogContents(), HeadingLines(1) + record1 + "\r\n" + record2 + "\r\n");

  const std::string rows[] = {
      std::string(kFileNameQuestion) + "? run1",
      "",
      std::string(kMenuLine1),
      std::string(kMenuLine2),
      std::string(kMenuQuestion) + "? 1",
      "",
      std::string(kAnyKeyEndsNotice),
      std::string(kHeading1),
      std::string(kHeading2),
      std::string(kHeading3) + std::string(Title(1)),
      "",
      record1,
      record2,
      std::string(kClosingLine),
      "",
  };
  for (int row = 1; row <= 15; ++row) {
    // CellMemoryDisplay::RowText drops the blanks at the end of a row; the menu question keeps its
    // blank only because the reply follows it.
    EXPECT_EQ(display.RowText(row), rows[row - 1]) << "row " << row;
  }
  EXPECT_EQ(display.Cursor(), (CursorPosition{15, 1}));
}

TEST_F(MonitorRunTest, EmptyFileNameAndUnknownSystemAreAskedAgain) {
  Type("\r  \rrun1\r0\r2\r");
  KeyWhenStill();
  Run();
  EXPECT_EQ(display.RowText(1), std::string(kFileNameQuestion) + "?");
  EXPECT_EQ(display.RowText(2), "");
  EXPECT_EQ(display.RowText(3), std::string(kFileNameQuestion) + "?");
  EXPECT_EQ(display.RowText(5), std::string(kFileNameQuestion) + "? run1");
  EXPECT_EQ(display.RowText(9), std::string(kMenuQuestion) + "? 0");
  EXPECT_EQ(display.RowText(10), "");
  EXPECT_EQ(display.RowText(11), std::string(kInvalidMenuReply));
  EXPECT_EQ(display.RowText(12), std::string(kMenuLine1));
  EXPECT_EQ(display.RowText(14), std::string(kMenuQuestion) + "? 2");
  EXPECT_EQ(LogContents().substr(0, 166), HeadingLines(2));
}

TEST_F(MonitorRunTest, KeyTypedAheadEndsTheRunAtTheFirstPoll) {
  Type("run1\r1\rx");
  Run();
  EXPECT_EQ(line.reads(), 0);  // the key wins over the change waiting on the inputs
  EXPECT_EQ(LogContents(), HeadingLines(1));
  EXPECT_EQ(display.RowText(12), std::string(kClosingLine));
}

TEST_F(MonitorRunTest, InputsAtLineCodeZeroGiveNoRecordUntilTheirFirstChange) {
  line = WatchedReplay("10:00:00.00 00\n10:00:02.00 20\n");
  Type("run1\r1\r");
  KeyWhenStill();
  Run();
  EXPECT_EQ(LogContents(),
            HeadingLines(1) + "10:00:02    2.00000" + std::string(LoadCodeTable(1)[2]) + "\r\n");
}

// A clock one second further on at every reading, from 10:00:00: which reading a field shows
// tells when it was taken.
class SteppingClock : public Clock {
 public:
  TimeOfDay ReadTimeOfDay() override {
    const int second = readings_++;
    return {10, second / 60, second % 60, 0};
  }

 private:
  int readings_ = 0;
};

// Each turn reads the clock at its top, after the record before it is complete, and once more
// when the change is seen; each record then reads it for the screen line and for the file line.
// So every interval spans exactly one reading, and the file line shows the fourth of its turn.
TEST_F(MonitorRunTest, EachTurnReadsTheClockAfterThePreviousRecord) {
  SteppingClock stepping_clock;
  Type("run1\r1\r");
  KeyWhenStill();
  Run(line, stepping_clock);
  EXPECT_EQ(LogContents(), HeadingLines(1) + "10:00:03    1.00000" +
                               std::string(LoadCodeTable(1)[2]) + "\r\n" + "10:00:07    1.00000" +
                               std::string(LoadCodeTable(1)[10]) + "\r\n");
  EXPECT_EQ(display.RowText(12), "10:00:02    1.00000" + std::string(LoadCodeTable(1)[2]));
  EXPECT_EQ(display.RowText(13), "10:00:06    1.00000" + std::string(LoadCodeTable(1)[10]));
}

TEST_F(MonitorRunTest, TheThousandthRecordEndsTheRun) {
  std::vector<std::uint8_t> alternating;
  for (int i = 0; i < kChangeLimit + 10; ++i) alternating.push_back(i % 2 == 0 ? 0x20 : 0xA0);
  FakeStatusPort alternating_port(alternating);
  Type("run1\r1\r");
  Run(alternating_port);
  EXPECT_EQ(alternating_port.reads(), kChangeLimit);  // no poll after the last record
  const std::string contents = LogContents();
  std::size_t lines = 0;
  for (std::size_t at = contents.find("\r\n"); at != std::string::npos;
       at = contents.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 4u + kChangeLimit);
  EXPECT_EQ(display.RowText(display.Cursor().row - 1), std::string(kClosingLine));
}

// Standard input redirected from a file.
TEST_F(MonitorRunTest, EndOfRedirectedInputEndsTheRunSilently) {
  flags.input_is_console = false;
  keyboard.set_end_when_empty(true);
  Type("run1\r1\r");
  Run();
  EXPECT_EQ(line.reads(), 0);
  EXPECT_EQ(LogContents(), HeadingLines(1));
  EXPECT_EQ(display.RowText(12), "");  // no closing line
}

TEST_F(MonitorRunTest, ByteAfterTheLastReplyIsTheKey) {
  flags.input_is_console = false;
  keyboard.set_end_when_empty(true);
  Type("run1\r1\r\n");
  Run();
  EXPECT_EQ(LogContents(), HeadingLines(1));
  EXPECT_EQ(display.RowText(12), std::string(kClosingLine));
}

// Standard input from a pipe that stays open: while no byte has come the capture goes on and
// records every change; a byte stops it like a key, the end of the pipe ends the run silently.
struct PipedInputRun : RunFixture {
  // Runs with the pipe quiet until the inputs stand still after the last change; then `then`.
  void RunUntilStill(std::function<void()> then) {
    flags.input_is_console = false;
    Type("run1\r1\r");
    line.when_still = std::move(then);
    Run();
    EXPECT_EQ(LogContents(), HeadingLines(1) + "10:15:30    0.00000" +
                                 std::string(LoadCodeTable(1)[2]) + "\r\n" + "10:15:34    3.50000" +
                                 std::string(LoadCodeTable(1)[10]) + "\r\n");
  }
};

TEST_F(PipedInputRun, AByteThatComesStopsTheCapture) {
  RunUntilStill([this] { keyboard.Type(CharacterKey('x')); });
  EXPECT_EQ(display.RowText(14), std::string(kClosingLine));
}

TEST_F(PipedInputRun, TheEndOfThePipeEndsTheRunSilently) {
  RunUntilStill([this] { keyboard.set_end_when_empty(true); });
  EXPECT_EQ(display.RowText(14), "");
}

// Standard output redirected: the whole screen output lands there, line ends as CR LF.
TEST_F(MonitorRunTest, RedirectedOutputGetsTheSameLines) {
  flags.output_is_console = false;
  Type("run1\r1\r");
  KeyWhenStill();
  Run();
  const std::string& bytes = output.bytes();
  const std::string tail = HeadingLines(1) + "10:15:30    0.00000" +
                           std::string(LoadCodeTable(1)[2]) + "\r\n" + "10:15:34    3.50000" +
                           std::string(LoadCodeTable(1)[10]) + "\r\n" + std::string(kClosingLine) +
                           "\r\n";
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

// A port whose device goes away during the capture.
class LostPort : public StatusPort {
 public:
  std::uint8_t ReadStatusPort() override { throw DeviceLost("adapter unplugged"); }
};

TEST_F(MonitorRunTest, PortLostDuringCaptureIsAFailure) {
  flags.output_is_console = false;  // the report goes to standard output, with no key prompt
  Type("run1\r1\r");
  LostPort lost_port;
  EXPECT_THROW(Run(lost_port), RunEnded);
  EXPECT_NE(
      output.bytes().find("\r\nDevice unavailable in module VELTRANO at address 0D6A:0200\r\n"),
      std::string::npos);
  EXPECT_EQ(LogContents(), HeadingLines(1));  // EndRun closed the file with what it held
}

// The run's port, reached through a recording whose file fills up after the first event.
class PortOf : public StatusPort {
 public:
  explicit PortOf(StatusPort& port) : port_(port) {}
  std::uint8_t ReadStatusPort() override { return port_.ReadStatusPort(); }

 private:
  StatusPort& port_;
};

TEST_F(MonitorRunTest, ARecordingThatCannotBeWrittenEndsTheRunAsALogFileWriteWould) {
  flags.output_is_console = false;
  Type("run1\r1\r");
  FakePreciseClock precise_clock(
      {std::chrono::year_month_day{std::chrono::year(2026), std::chrono::month(12),
                                   std::chrono::day(23)},
       0});
  RecordedFile file;
  RecordingPort recording_port(
      std::make_unique<PortOf>(line),
      std::make_unique<Recording>(std::make_unique<MemoryRecordingFile>(file), "replay:run.trace",
                                  precise_clock));
  // The first event is written; the disk is full before the second.
  struct FullAfterFirst : StatusPort {
    RecordingPort& port;
    RecordedFile& file;
    FullAfterFirst(RecordingPort& p, RecordedFile& f) : port(p), file(f) {}
    std::uint8_t ReadStatusPort() override {
      const std::uint8_t value = port.ReadStatusPort();
      if (port.recording().events() == 1) file.append_error = ENOSPC;
      return value;
    }
  } reads(recording_port, file);
  EXPECT_THROW(Run(reads), RunEnded);
  EXPECT_NE(output.bytes().find("\r\nDisk full in module VELTRANO at address 0D6A:0220\r\n"),
            std::string::npos)
      << output.bytes();
  // The record of the first change was shown and logged after its event was written; the
  // second change was never shown, and the log file was closed with what it held.
  const std::string record1 = "10:15:30    0.00000" + std::string(LoadCodeTable(1)[2]);
  EXPECT_EQ(LogContents(), HeadingLines(1) + record1 + "\r\n");
  EXPECT_EQ(recording_port.recording().events(), 1);
}

}  // namespace
}  // namespace veltrano
