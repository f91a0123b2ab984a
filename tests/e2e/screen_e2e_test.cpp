// The 80-column screen on a real terminal and on a redirected standard output: the fit rule
// that moves a long code-table line, scrolling of rows 1 to 24, and the CR LF byte stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

using ScreenE2eTest = RunTest;

const char kSystem3Trace[] = "10:00:00.00 20\n";
const std::string kTimeAndInterval = "10:00:00    0.00000";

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
  std::vector<std::string> lines = {std::string(text::kFileNameQuestion) + "? run1",
                                    "",
                                    std::string(text::kMenu1),
                                    std::string(text::kMenu2),
                                    std::string(text::kMenu3) + "? 3",
                                    "",
                                    std::string(text::kAnyKeyNotice)};
  for (const std::string& heading : text::Headings(3)) lines.push_back(heading);
  lines.push_back(kTimeAndInterval);
  lines.push_back(std::string(text::kSys3Code2));
  lines.push_back(std::string(text::kClosingLine));
  EXPECT_EQ(ReadBytes(output), LogBytes(lines));
}

}  // namespace
}  // namespace veltrano::e2e
