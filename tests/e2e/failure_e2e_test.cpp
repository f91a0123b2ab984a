// SPDX-License-Identifier: GPL-3.0-or-later
// The endings after a failure and the break: the report row, the key prompt and its wait, the
// report on a redirected output; and the endings Linux adds: signals from outside and a closed
// standard output, which must lose no record and leave the terminal as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

using FailureE2eTest = RunTest;

const char kTrace[] = "10:00:00.00 20\n10:00:01.00 A0\n";

// Long enough for the prompt's fixed pause to be over; a program that does not wait for the
// key has ended by then.
constexpr auto kWhileWaiting = 500ms;

void ExpectModesRestored(const Program& program) {
  EXPECT_TRUE(SameModes(program.termios_before(), program.TermiosNow()))
      << "before: " << DescribeModes(program.termios_before())
      << "\nafter:  " << DescribeModes(program.TermiosNow());
}

TEST_F(FailureE2eTest, MissingFolderShowsTheReportAndWaitsForAKey) {
  std::filesystem::remove(drive_.decode());
  Start(kTrace);
  program().Type("run1\r1\r");
  ASSERT_TRUE(program().WaitForRow(11, text::kHitAnyKey));
  ExpectRows(1, DialogueRows("run1", "1"));
  EXPECT_EQ(program().Row(8), "");
  EXPECT_TRUE(IsReportRow(program().Row(9), "Path not found")) << program().Row(9);
  EXPECT_EQ(program().Row(10), "");
  program().Pump(kWhileWaiting);
  ASSERT_FALSE(program().HasExited()) << "the run ended without waiting for a key";
  ASSERT_EQ(program().AnswerKeyPrompt("x"), 0);
  EXPECT_EQ(program().Cursor(), (Position{12, 1}));
  EXPECT_TRUE(drive_.DriveContents().empty());
  ExpectModesRestored(program());
}

// Keys waiting when the prompt comes are discarded: only a key pressed afterwards ends it.
struct TypedAheadCase {
  const char* name;
  const char* keys;
  int prompt_row;
};
void PrintTo(const TypedAheadCase& c, std::ostream* os) { *os << c.name; }

class TypedAheadPromptTest : public RunTest, public testing::WithParamInterface<TypedAheadCase> {};

TEST_P(TypedAheadPromptTest, KeyTypedAheadDoesNotAnswerThePrompt) {
  const TypedAheadCase& c = GetParam();
  std::filesystem::remove(drive_.decode());
  Start(kTrace);
  program().Type(c.keys);
  ASSERT_TRUE(program().WaitForRow(c.prompt_row, text::kHitAnyKey));
  program().Pump(kWhileWaiting);
  ASSERT_FALSE(program().HasExited()) << "a key typed before the prompt ended the wait";
  EXPECT_EQ(program().AnswerKeyPrompt("y"), 0);
}

INSTANTIATE_TEST_SUITE_P(Endings, TypedAheadPromptTest,
                         testing::Values(TypedAheadCase{"AfterFailure", "run1\r1\rxyz", 11},
                                         TypedAheadCase{"AfterBreak", "abc\x03xyz", 2}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(FailureE2eTest, RedirectedOutputGetsTheReportAndTheRunEndsWithoutWaiting) {
  std::filesystem::remove(drive_.decode());
  const auto output = drive_.base() / "stdout.txt";
  Start(kTrace, [&](RunOptions& options) { options.stdout_file = output; });
  program().Type("run1\r1\r");
  ASSERT_EQ(program().WaitExit(), 0) << "the run waited although its output is redirected";
  const std::string bytes = ReadBytes(output).value_or("");
  const std::string dialogue = LogBytes(DialogueRows("run1", "1"));
  ASSERT_EQ(bytes.substr(0, dialogue.size()), dialogue);
  const std::string rest = bytes.substr(dialogue.size());
  ASSERT_TRUE(rest.starts_with("\r\n") && rest.ends_with("\r\n")) << rest;
  EXPECT_TRUE(IsReportRow(rest.substr(2, rest.size() - 4), "Path not found")) << rest;
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(program().Row(row).find("Path not found"), std::string::npos) << "row " << row;
    EXPECT_EQ(program().Row(row).find(text::kHitAnyKey), std::string::npos) << "row " << row;
  }
  EXPECT_TRUE(drive_.DriveContents().empty());
}

TEST_F(FailureE2eTest, BreakInTheFileNameReplyEndsWithTheKeyPrompt) {
  Start(kTrace);
  program().Type("abc\x03");
  ASSERT_TRUE(program().WaitForRow(2, text::kHitAnyKey));
  EXPECT_EQ(program().Row(1), std::string(text::kFileNameQuestion) + "? abc*Break*");
  program().Pump(kWhileWaiting);
  ASSERT_FALSE(program().HasExited()) << "the run ended without waiting for a key";
  ASSERT_EQ(program().AnswerKeyPrompt("x"), 0);
  EXPECT_EQ(program().Cursor(), (Position{3, 1}));
  EXPECT_EQ(drive_.DriveContents(), std::vector<std::string>{"DECODE"});
  ExpectModesRestored(program());
}

// A signal from outside during capture ends the run like the silent end: no closing line, the
// records gathered in the buffer written, the terminal put back, exit code 0.
struct SignalCase {
  const char* name;
  int signal_number;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalEndingTest : public RunTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(SignalEndingTest, SignalDuringCaptureKeepsEveryRecordShown) {
  Start(kTrace);
  program().Type("run1\r1\r");
  const std::string first = "10:00:00    0.00000" + std::string(text::kSys1Code2);
  const std::string second = "10:00:01    1.00000" + std::string(text::kSys1Code10);
  ASSERT_TRUE(program().WaitForRow(13, second));
  program().Signal(GetParam().signal_number);
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(program().Row(12), first);
  EXPECT_EQ(program().Row(14), "");
  std::vector<std::string> lines = text::Headings(1);
  lines.push_back(first);
  lines.push_back(second);
  EXPECT_EQ(Log(), LogBytes(lines));
  ExpectModesRestored(program());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalEndingTest,
                         testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Hangup", SIGHUP},
                                         SignalCase{"Interrupt", SIGINT}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// The terminal window closed during capture: every record shown is in the file, exit code 0.
TEST_F(FailureE2eTest, ClosedTerminalKeepsEveryRecordShown) {
  Start(kTrace);
  program().Type("run1\r1\r");
  const std::string second = "10:00:01    1.00000" + std::string(text::kSys1Code10);
  ASSERT_TRUE(program().WaitForRow(13, second));
  program().HangUp();
  ASSERT_EQ(program().WaitExit(), 0);
  std::vector<std::string> lines = text::Headings(1);
  lines.push_back("10:00:00    0.00000" + std::string(text::kSys1Code2));
  lines.push_back(second);
  EXPECT_EQ(Log(), LogBytes(lines));
}

// Before the log file exists a signal ends the run with nothing written.
TEST_F(FailureE2eTest, SignalDuringTheDialogueCreatesNoFile) {
  Start(kTrace);
  program().Type("run1\r");
  ASSERT_TRUE(program().WaitForRow(5, std::string(text::kMenu3) + "?"));
  program().Signal(SIGTERM);
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(drive_.DriveContents(), std::vector<std::string>{"DECODE"});
  ExpectModesRestored(program());
}

// A crash still leaves the terminal usable.
TEST_F(FailureE2eTest, FatalSignalStillRestoresTheTerminal) {
  Start(kTrace);
  program().Type("run1\r1\r");
  ASSERT_TRUE(program().WaitForRow(13, "10:00:01    1.00000" + std::string(text::kSys1Code10)));
  program().Signal(SIGSEGV);
  ASSERT_NE(program().WaitExit(), -1) << "the program did not end";
  ExpectModesRestored(program());
}

// Standard output is a pipe nobody reads any more: the run goes on to its thousandth record.
TEST_F(FailureE2eTest, ClosedOutputDoesNotStopTheRun) {
  const int kStart = 3600;
  Start(AlternatingTrace(1000, kStart, "20", "A0"),
        [](RunOptions& options) { options.stdout_closed_pipe = true; });
  program().Type("run1\r1\r");
  ASSERT_EQ(program().WaitExit(30s), 0);
  std::vector<std::string> lines = text::Headings(1);
  for (const std::string& record :
       AlternatingRecords(1000, kStart, text::kSys1Code2, text::kSys1Code10)) {
    lines.push_back(record);
  }
  EXPECT_EQ(Log(), LogBytes(lines));
  ExpectModesRestored(program());
}

}  // namespace
}  // namespace veltrano::e2e
