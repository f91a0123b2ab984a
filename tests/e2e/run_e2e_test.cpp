// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs of the monitor: the dialogue, the headings, the records, the endings of a run, and
// the platform settings that refuse a start.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

using RunE2eTest = RunTest;

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The inputs stand at LineCode 2 from 10:15:30.00; the second turn begins with the clock still
// at 10:15:30.00 and sees LineCode 10 at 10:15:33.50; then a key.
TEST_F(RunE2eTest, WholeRunShowsEveryRowAndWritesEveryByte) {
  Start("10:15:30.00 20\n10:15:33.50 A0\n");
  program().Type("run1\r1\r");
  const std::string first = "10:15:30    0.00000" + std::string(text::kSys1Code2);
  const std::string second = "10:15:34    3.50000" + std::string(text::kSys1Code10);
  ASSERT_TRUE(program().WaitForRow(13, second));
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);

  std::vector<std::string> rows = DialogueRows("run1", "1");
  rows = Concat(rows, text::Headings(1));
  rows = Concat(rows, {first, second, std::string(text::kClosingLine)});
  ExpectRows(1, rows);
  for (int row = 15; row <= kRows; ++row) EXPECT_EQ(program().Row(row), "") << "row " << row;
  EXPECT_EQ(program().Cursor(), (Position{15, 1}));
  EXPECT_EQ(Log(), LogBytes(Concat(text::Headings(1), {first, second})));
  EXPECT_TRUE(SameModes(program().termios_before(), program().TermiosNow()))
      << "before: " << DescribeModes(program().termios_before())
      << "\nafter:  " << DescribeModes(program().TermiosNow());
  EXPECT_EQ(program().props(), program().props_before())
      << "now: " << Describe(program().props())
      << "\nbefore: " << Describe(program().props_before());
  // A line feed on row 24 reaches row 25 only when the scrolling region is the whole screen again.
  program().FeedTerminal("\x1b[24;1H\n");
  EXPECT_EQ(program().Cursor().row, 25) << "the scrolling region was not put back";
}

TEST_F(RunE2eTest, KeyTypedAheadEndsTheRunAtTheFirstPoll) {
  Start("10:00:00.00 20\n");
  program().Type("run1\r1\rx");
  ASSERT_EQ(program().WaitExit(), 0);
  ExpectRows(8, Concat(text::Headings(1), {std::string(text::kClosingLine), ""}));
  EXPECT_EQ(Log(), LogBytes(text::Headings(1)));
}

// The Esc key typed ahead in the same write as the menu reply: its ESC is still held for what
// may follow it when the capture begins, and that is a key waiting, so none of the 30 changes
// waiting in the trace is recorded.
TEST_F(RunE2eTest, EscTypedAheadEndsTheRunAtTheFirstPoll) {
  Start(AlternatingTrace(30, 36000, "20", "A0"));
  program().Type("run1\r1\r\x1b");
  ASSERT_EQ(program().WaitExit(), 0);
  ExpectRows(8, Concat(text::Headings(1), {std::string(text::kClosingLine), ""}));
  EXPECT_EQ(Log(), LogBytes(text::Headings(1)));
}

TEST_F(RunE2eTest, ThousandthRecordEndsTheRunByItself) {
  // One event more than the limit: a run that went on would record it and then wait for a key.
  const int kStart = 3600;
  Start(AlternatingTrace(1001, kStart, "20", "A0"));
  program().Type("run1\r1\r");
  ASSERT_EQ(program().WaitExit(30s), 0) << "the run did not end by itself";
  std::vector<std::string> records =
      AlternatingRecords(1000, kStart, text::kSys1Code2, text::kSys1Code10);
  EXPECT_EQ(program().Row(22), records.back());
  EXPECT_EQ(program().Row(23), text::kClosingLine);
  EXPECT_EQ(program().Row(24), "");
  EXPECT_EQ(program().Cursor(), (Position{24, 1}));
  EXPECT_EQ(Log(), LogBytes(Concat(text::Headings(1), records)));
}

// The inputs stand at LineCode 0 (the value the run starts from) until 10:00:02.00.
TEST_F(RunE2eTest, InputsStandingAtLineCodeZeroGiveNoRecordUntilTheirFirstChange) {
  Start("# idle line, all inputs low\n\n10:00:00.00 0x00\n10:00:02.00 20\n");
  program().Type("run1\r1\r");
  const std::string record = "10:00:02    2.00000" + std::string(text::kSys1Code2);
  ASSERT_TRUE(program().WaitForRow(12, record));
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(program().Row(13), text::kClosingLine);
  EXPECT_EQ(Log(), LogBytes(Concat(text::Headings(1), {record})));
}

struct RedirectedInputCase {
  const char* name;
  const char* input;
  bool closing_line;  // one more byte after the second reply is a key
};
void PrintTo(const RedirectedInputCase& c, std::ostream* os) { *os << c.name; }

class RedirectedInputTest : public RunTest,
                            public testing::WithParamInterface<RedirectedInputCase> {};

TEST_P(RedirectedInputTest, EndOfInputEndsTheRunAtTheFirstPoll) {
  const RedirectedInputCase& c = GetParam();
  const auto input = drive_.WriteAside("input.txt", c.input);
  Start("10:00:00.00 20\n", [&](RunOptions& options) { options.stdin_file = input; });
  ASSERT_EQ(program().WaitExit(), 0);
  ExpectRows(1, Concat(DialogueRows("run1", "1"), text::Headings(1)));
  EXPECT_EQ(program().Row(12), c.closing_line ? text::kClosingLine : "");
  EXPECT_EQ(Log(), LogBytes(text::Headings(1)));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RedirectedInputTest,
    testing::Values(RedirectedInputCase{"EndsAfterSecondReply", "run1\r1\r", false},
                    RedirectedInputCase{"LineFeedAfterSecondReply", "run1\r\n1\r\n", true},
                    RedirectedInputCase{"ControlBytesActAsKeys",
                                        "runx\b1\r9\x1b"
                                        "1\r\n",
                                        true}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// With standard input from a pipe the key test takes a byte only when one has come: the capture
// goes on while the pipe stays open and quiet, and the byte that comes stops it like a key.
TEST_F(RunE2eTest, PipedInputStopsTheCaptureWhenAByteComes) {
  Start("10:00:00.00 20\n10:00:03.50 A0\n", [](RunOptions& options) { options.stdin_pipe = true; });
  program().Type("run1\r1\r");
  const std::vector<std::string> records = {"10:00:00    0.00000" + std::string(text::kSys1Code2),
                                            "10:00:04    3.50000" + std::string(text::kSys1Code10)};
  ASSERT_TRUE(program().WaitForRow(13, records[1]));
  program().Pump(1s);
  ASSERT_FALSE(program().HasExited()) << "the capture ended while the pipe stayed open";
  EXPECT_EQ(program().Row(14), "");
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(program().Row(14), text::kClosingLine);
  EXPECT_EQ(Log(), LogBytes(Concat(text::Headings(1), records)));
}

// A pipe that stays open records every change of the line, and its end ends the run at once:
// exit code 0, every record in the log file, no closing line.
TEST_F(RunE2eTest, PipeKeptOpenRecordsEveryChangeOfAReplay) {
  constexpr int kStart = 10 * 3600;
  constexpr int kChanges = 6;
  Start(AlternatingTrace(kChanges, kStart, "20", "A0"),
        [](RunOptions& options) { options.stdin_pipe = true; });
  program().Type("run1\r1\r");
  const std::vector<std::string> records =
      AlternatingRecords(kChanges, kStart, text::kSys1Code2, text::kSys1Code10);
  ASSERT_TRUE(program().WaitForRow(11 + kChanges, records.back()));
  program().Pump(2s);
  ASSERT_FALSE(program().HasExited()) << "the capture ended while the pipe stayed open";
  program().CloseInput();
  ASSERT_EQ(program().WaitExit(), 0);
  ExpectRows(12, Concat(records, {""}));
  EXPECT_EQ(Log(), LogBytes(Concat(text::Headings(1), records)));
}

// The same with a trace played in real time: its changes come seconds after the replies, while
// the pipe is open and quiet, and each one is recorded as it comes.
TEST_F(RunE2eTest, PipeKeptOpenRecordsEveryChangeOfAPlayedTrace) {
  RunOptions options = OptionsFor(drive_, "play:" + drive_
                                                        .WriteAside("play.txt",
                                                                    "10:00:00.00 20\n"
                                                                    "10:00:03.00 A0\n"
                                                                    "10:00:04.00 20\n"
                                                                    "10:00:05.00 A0\n")
                                                        .string());
  options.stdin_pipe = true;
  program_ = std::make_unique<Program>(options);
  program().Type("run1\r1\r");
  const std::regex record(R"(\d\d:\d\d:\d\d +\d+\.\d{5}( {11}[01]-[01]   [01]-[01].*))");
  // The rows from 12 that hold records, with their code lines.
  const auto shown = [&] {
    std::vector<std::string> rows;
    std::smatch parts;
    for (int row = 12; row <= kRows; ++row) {
      const std::string text = program().Row(row);
      if (!std::regex_match(text, parts, record)) break;
      rows.push_back(text);
    }
    return rows;
  };
  // The trace ends at SEIZURE after IDLE, SEIZURE, IDLE: the last three changes come 3, 4 and 5 s
  // after the start, long after the replies.
  const std::string idle(text::kSys1Code2), seizure(text::kSys1Code10);
  ASSERT_TRUE(program().WaitFor([&] {
    const std::vector<std::string> rows = shown();
    return rows.size() >= 3 && rows.back().ends_with(seizure);
  }));
  program().Pump(1s);
  ASSERT_FALSE(program().HasExited()) << "the capture ended while the pipe stayed open";
  program().CloseInput();
  ASSERT_EQ(program().WaitExit(), 0);
  const std::vector<std::string> rows = shown();
  ASSERT_GE(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(rows[i].ends_with((rows.size() - i) % 2 == 1 ? seizure : idle)) << rows[i];
  }
  EXPECT_EQ(program().Row(12 + static_cast<int>(rows.size())), "") << "a closing line was shown";
  EXPECT_EQ(Log(), LogBytes(Concat(text::Headings(1), rows)));
}

// During capture every keystroke stops the run, Ctrl-C included; Ctrl-Up and Alt-Enter, which
// only the extended keyboard service reports, are taken and discarded.
struct CaptureKeyCase {
  const char* name;
  const char* keys;
  bool stops;
};
void PrintTo(const CaptureKeyCase& c, std::ostream* os) { *os << c.name; }

class CaptureKeyTest : public RunTest, public testing::WithParamInterface<CaptureKeyCase> {};

TEST_P(CaptureKeyTest, KeyDuringCaptureStopsTheRunOrIsDiscarded) {
  const CaptureKeyCase& c = GetParam();
  Start("10:00:00.00 20\n");
  program().Type("run1\r1\r");
  const std::string record = "10:00:00    0.00000" + std::string(text::kSys1Code2);
  ASSERT_TRUE(program().WaitForRow(12, record));
  program().Type(c.keys);
  if (!c.stops) {
    program().Pump(500ms);
    ASSERT_FALSE(program().HasExited()) << "the key stopped the capture";
    EXPECT_EQ(program().Row(13), "");
    program().Type("x");
  }
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(program().Row(13), text::kClosingLine);
  EXPECT_EQ(Log(), LogBytes(Concat(text::Headings(1), {record})));
}

INSTANTIATE_TEST_SUITE_P(Keys, CaptureKeyTest,
                         testing::Values(CaptureKeyCase{"CtrlC", "\x03", true},
                                         CaptureKeyCase{"F1", "\x1bOP", true},
                                         CaptureKeyCase{"Up", "\x1b[A", true},
                                         CaptureKeyCase{"UpInApplicationMode", "\x1bOA", true},
                                         CaptureKeyCase{"LoneEsc", "\x1b", true},
                                         CaptureKeyCase{"CyrillicLetter", "ж", true},
                                         CaptureKeyCase{"CtrlUp", "\x1b[1;5A", false},
                                         CaptureKeyCase{"AltEnter", "\x1b\r", false}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// The real-time sources: the built-in demo line and a trace played against the clock. Only
// what they show is checked, never when.
TEST_F(RunE2eTest, DemoLineShowsRecords) {
  RunOptions options = OptionsFor(drive_, "demo");
  program_ = std::make_unique<Program>(options);
  ASSERT_TRUE(program().WaitForRawMode());
  program().Type("run1\r1\r");
  const std::regex record(R"(\d\d:\d\d:\d\d +-?\d+\.\d{5} {11}[01]-[01]   [01]-[01].*)");
  ASSERT_TRUE(program().WaitFor([&] {
    return std::regex_match(program().Row(12), record) &&
           std::regex_match(program().Row(13), record);
  }));
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_TRUE(Log().value_or("").starts_with(LogBytes(text::Headings(1))));
}

TEST_F(RunE2eTest, PlayedTraceShowsItsChanges) {
  RunOptions options = OptionsFor(drive_, "play:" + drive_
                                                        .WriteAside("play.txt",
                                                                    "10:00:00.00 20\n"
                                                                    "10:00:00.30 A0\n")
                                                        .string());
  program_ = std::make_unique<Program>(options);
  ASSERT_TRUE(program().WaitForRawMode());
  program().Type("run1\r1\r");
  ASSERT_TRUE(program().WaitFor([&] {
    return program().Row(12).ends_with(text::kSys1Code2) &&
           program().Row(13).ends_with(text::kSys1Code10);
  }));
  program().Type("x");
  EXPECT_EQ(program().WaitExit(), 0);
}

// A setting the machine cannot work with refuses the start: one line on standard error that
// names it, a non-zero status, and the screen untouched.
struct SettingCase {
  const char* name;
  const char* port;   // "@good" and "@bad" stand for replays of a good trace and a malformed one
  const char* drive;  // "" is the scratch drive
  const char* named;  // what the message must name ("@bad" is the malformed trace's path)
};
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class PlatformSettingTest : public RunTest, public testing::WithParamInterface<SettingCase> {};

TEST_P(PlatformSettingTest, BadSettingRefusesTheStartWithOneLine) {
  const SettingCase& c = GetParam();
  const auto good = drive_.WriteAside("good-trace.txt", "10:00:00.00 20\n");
  const auto bad = drive_.WriteAside("bad-trace.txt", "10:00:00.00 20\nten o'clock A0\n");
  const auto errors = drive_.base() / "stderr.txt";
  auto resolve = [&](const std::string& value) {
    if (value == "@good") return good.string();
    if (value == "@bad") return bad.string();
    return value;
  };
  std::string port = c.port;
  if (port.starts_with('@')) port = "replay:" + resolve(port);
  RunOptions options = OptionsFor(drive_, port);
  if (*c.drive != '\0') options.environment["VELTRANO_DRIVE_C"] = c.drive;
  options.stderr_file = errors;
  program_ = std::make_unique<Program>(options);
  const int status = program().WaitExit();
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1) << "the program did not end";
  const std::string message = ReadBytes(errors).value_or("");
  EXPECT_NE(message.find(resolve(c.named)), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  for (int row = 1; row <= kRows; ++row) EXPECT_EQ(program().Row(row), "") << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PlatformSettingTest,
    testing::Values(
        SettingCase{"UnknownPort", "bogus", "", "bogus"},
        SettingCase{"MissingTrace", "replay:/nonexistent/trace.txt", "", "/nonexistent/trace.txt"},
        SettingCase{"MalformedTrace", "@bad", "", "@bad"},
        SettingCase{"MissingDrive", "@good", "/nonexistent/drive-c", "/nonexistent/drive-c"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace veltrano::e2e
