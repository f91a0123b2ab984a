// SPDX-License-Identifier: GPL-3.0-or-later
// The 80-column screen on a real terminal and on a redirected standard output: the fit rule
// that moves a long code-table line, scrolling of rows 1 to 24, and the CR LF byte stream.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

using ScreenE2eTest = RunTest;

const char kSystem3Trace[] = "10:00:00.00 20\n";
const std::string kTimeAndInterval = "10:00:00    0.00000";

// What redirected output holds for the replies run1 and 3, up to the first record: the dialogue,
// each reply once as typed, and the headings of system 3.
std::vector<std::string> TranscriptUpToTheRecords() {
  std::vector<std::string> lines = {std::string(text::kFileNameQuestion) + "? run1",
                                    "",
                                    std::string(text::kMenu1),
                                    std::string(text::kMenu2),
                                    std::string(text::kMenu3) + "? 3",
                                    "",
                                    std::string(text::kAnyKeyNotice)};
  for (const std::string& heading : text::Headings(3)) lines.push_back(heading);
  return lines;
}

// The 65-character line does not fit behind time and interval: it moves whole to the next
// row, while the file line stays one line of 84 characters.
TEST_F(ScreenE2eTest, LongCodeLineMovesWholeToTheNextRow) {
  Start(kSystem3Trace);
  program().Type("run1\r3\r");
  ASSERT_TRUE(program().WaitForRow(13, text::kSys3Code2));
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  ExpectRows(10, {text::Headings(3)[2], "", kTimeAndInterval, std::string(text::kSys3Code2),
                  std::string(text::kClosingLine)});
  const std::string file_line = kTimeAndInterval + std::string(text::kSys3Code2);
  EXPECT_EQ(file_line.size(), 84u);
  std::vector<std::string> lines = text::Headings(3);
  lines.push_back(file_line);
  EXPECT_EQ(Log(), LogBytes(lines));
}

// The 61-character line of system 2 LineCode 8 fills the row to column 80; the next record
// follows on the very next row.
TEST_F(ScreenE2eTest, RecordOfEightyColumnsLeavesNoEmptyRow) {
  Start("10:00:00.00 80\n10:00:01.00 20\n");
  program().Type("run1\r2\r");
  const std::string first = "10:00:00    0.00000" + std::string(text::kSys2Code8);
  const std::string second = "10:00:01    1.00000" + std::string(text::kSys2Code2);
  ASSERT_EQ(first.size(), 80u);
  ASSERT_TRUE(program().WaitForRow(13, second));
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  ExpectRows(12, {first, second, std::string(text::kClosingLine), ""});
}

// 7 dialogue rows, 4 headings, 30 records and the closing line: the screen has scrolled, rows 1
// to 24 only.
TEST_F(ScreenE2eTest, MoreRecordsThanRowsScrollRowsOneTo24) {
  const int kStart = 36000;
  const int kRecords = 30;
  Start(AlternatingTrace(kRecords, kStart, "20", "A0"));
  program().Type("run1\r1\r");
  const std::vector<std::string> records =
      AlternatingRecords(kRecords, kStart, text::kSys1Code2, text::kSys1Code10);
  ASSERT_TRUE(program().WaitForRow(23, records.back()));
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  for (int row = 1; row <= 22; ++row) {
    EXPECT_EQ(program().Row(row), records[row + 7]) << "row " << row;
  }
  EXPECT_EQ(program().Row(23), text::kClosingLine);
  EXPECT_EQ(program().Row(24), "");
  EXPECT_EQ(program().Row(25), "");
  EXPECT_EQ(program().Cursor(), (Position{24, 1}));
  std::vector<std::string> lines = text::Headings(1);
  lines.insert(lines.end(), records.begin(), records.end());
  EXPECT_EQ(Log(), LogBytes(lines));
}

// The keyboard is the terminal, standard output a file: the file gets the dialogue with each
// reply written once as its row shows it, the headings and the records, every line ended by
// CR LF, and a CR LF where the long code-table line moves on the screen.
TEST_F(ScreenE2eTest, RedirectedOutputIsTheScreenAsCrLfLines) {
  const auto output = drive_.base() / "stdout.txt";
  Start(kSystem3Trace, [&](RunOptions& options) { options.stdout_file = output; });
  program().Type("run1\r3\r");
  const std::string record_end = Cp866(text::kSys3Code2) + "\r\n";
  ASSERT_TRUE(program().WaitFor([&] {
    return ReadBytes(output).value_or("").find(record_end) != std::string::npos;
  })) << "no record in the output: "
      << ReadBytes(output).value_or("");
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  std::vector<std::string> lines = TranscriptUpToTheRecords();
  lines.push_back(kTimeAndInterval);
  lines.push_back(std::string(text::kSys3Code2));
  lines.push_back(std::string(text::kClosingLine));
  EXPECT_EQ(ReadBytes(output), LogBytes(lines));
}

// Both redirected: the output is a clean transcript of the dialogue, the headings and the
// closing line (the line feed after the second reply is the key that stops the capture).
TEST_F(ScreenE2eTest, BothRedirectedGiveACleanTranscript) {
  const auto input = drive_.WriteAside("input.txt", "run1\r\n3\r\n");
  const auto output = drive_.base() / "stdout.txt";
  Start(kSystem3Trace, [&](RunOptions& options) {
    options.stdin_file = input;
    options.stdout_file = output;
  });
  ASSERT_EQ(program().WaitExit(), 0);
  std::vector<std::string> lines = TranscriptUpToTheRecords();
  lines.push_back(std::string(text::kClosingLine));
  EXPECT_EQ(ReadBytes(output), LogBytes(lines));
  EXPECT_EQ(Log(), LogBytes(text::Headings(3)));
}

// On a wider terminal the screen is still 80 columns: a reply goes on in column 1 of the next
// row, and the long code-table line still moves.
TEST_F(ScreenE2eTest, WideTerminalKeepsTheEightyColumnScreen) {
  Start(kSystem3Trace, [](RunOptions& options) { options.columns = 100; });
  const std::string reply = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  const std::size_t on_first_row = 80 - Columns(text::kFileNameQuestion) - 2;
  program().Type(reply);
  ASSERT_TRUE(program().WaitFor([&] { return program().Row(2) == reply.substr(on_first_row); }));
  EXPECT_EQ(program().Row(1),
            std::string(text::kFileNameQuestion) + "? " + reply.substr(0, on_first_row));
  program().Type("\x15run1\r3\r");
  ASSERT_TRUE(program().WaitForRow(13, text::kSys3Code2));
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  ExpectRows(1, DialogueRows("run1", "3"));
  ExpectRows(12,
             {kTimeAndInterval, std::string(text::kSys3Code2), std::string(text::kClosingLine)});
}

// The fit rule and the records are made for 80 columns: a narrower terminal refuses the start
// with a message, before any question.
TEST_F(ScreenE2eTest, NarrowTerminalRefusesTheStart) {
  const auto errors = drive_.base() / "stderr.txt";
  RunOptions options = OptionsFor(drive_, drive_.ReplayTrace(kSystem3Trace));
  options.columns = 79;
  options.stderr_file = errors;
  program_ = std::make_unique<Program>(options);
  const int status = program().WaitExit();
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1) << "the program did not end";
  EXPECT_NE(ReadBytes(errors).value_or(""), "") << "no message";
  EXPECT_EQ(program().Row(1).find("(C:\\DECODE\\*.TXT)"), std::string::npos) << program().Row(1);
  EXPECT_TRUE(drive_.DriveContents() == std::vector<std::string>{"DECODE"});
}

}  // namespace
}  // namespace veltrano::e2e
