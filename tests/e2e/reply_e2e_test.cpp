// The two questions on a real terminal: menu replies that are turned away, the editing keys as
// a terminal sends them, the break, the function-key line, and a redirected input that ends.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

using ReplyE2eTest = RunTest;

const char kTrace[] = "10:00:00.00 20\n";
const int kAfterQuestion = 59;  // the cursor column behind the "? " of the menu question

std::string MenuQuestionRow() { return std::string(text::kMenu3) + "?"; }

struct MenuCase {
  const char* name;
  const char* reply;
  std::vector<std::string> rows;  // from row 6 on, ending with the question asked again
};
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuReplyTest : public RunTest, public testing::WithParamInterface<MenuCase> {};

// After the rows that turn the reply away the menu question waits again, and a good reply then
// goes on with the run.
TEST_P(MenuReplyTest, RejectedReplyAsksAgain) {
  const MenuCase& c = GetParam();
  Start(kTrace);
  program().Type("run1\r" + std::string(c.reply) + "\r");
  const int question_row = 5 + static_cast<int>(c.rows.size());
  ASSERT_TRUE(program().WaitFor([&] {
    return program().Row(question_row) == MenuQuestionRow() &&
           program().Cursor() == Position{question_row, kAfterQuestion};
  }));
  EXPECT_EQ(program().Row(5), std::string(text::kMenu3) + "? " + c.reply);
  ExpectRows(6, c.rows);
  program().Type("2\rx");
  ASSERT_EQ(program().WaitExit(), 0);
  ExpectRows(question_row, {std::string(text::kMenu3) + "? 2", "", std::string(text::kAnyKeyNotice),
                            text::Headings(2)[0]});
  EXPECT_EQ(Log(), LogBytes(text::Headings(2)));
}

const std::vector<std::string> kWholeMenuAgain = {"", std::string(text::kInvalidMenuReply),
                                                  std::string(text::kMenu1),
                                                  std::string(text::kMenu2), MenuQuestionRow()};

INSTANTIATE_TEST_SUITE_P(
    Replies, MenuReplyTest,
    testing::Values(MenuCase{"Zero", "0", kWholeMenuAgain}, MenuCase{"Four", "4", kWholeMenuAgain},
                    MenuCase{"MinusOne", "-1", kWholeMenuAgain},
                    MenuCase{"Letters", "abc", {"", std::string(text::kRedo), MenuQuestionRow()}},
                    MenuCase{"Overflow",
                             "40000",
                             {"", "Overflow", std::string(text::kRedo), MenuQuestionRow()}},
                    MenuCase{"TypeMismatch",
                             "2.5%",
                             {"", "Type mismatch", std::string(text::kRedo), MenuQuestionRow()}}),
    [](const auto& info) { return std::string(info.param.name); });

// Editing keys as xterm sends them; every sequence leaves the reply run1.
struct EditCase {
  const char* name;
  const char* keys;
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditKeysTest : public RunTest, public testing::WithParamInterface<EditCase> {};

TEST_P(EditKeysTest, EditedReplyNamesTheLogFile) {
  Start(kTrace);
  program().Type(std::string(GetParam().keys) + "\r1\rx");
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(program().Row(1), std::string(text::kFileNameQuestion) + "? run1");
  EXPECT_EQ(Log(), LogBytes(text::Headings(1)));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditKeysTest,
    testing::Values(EditCase{"InsertAfterHome", "un1\x1b[H\x1b[2~r"},
                    EditCase{"OverwriteAfterLeft", "rxn1\x1b[D\x1b[D\x1b[Du"},
                    EditCase{"LeftInApplicationCursorMode", "rxn1\x1bOD\x1bOD\x1bODu"},
                    EditCase{"DelByteIsBackspace", "run12\x7f"},
                    EditCase{"DeleteUnderTheCursor", "rrun1\x1b[H\x1b[3~"},
                    EditCase{"CtrlEndErasesToTheEnd", "run1xyz\x1b[D\x1b[D\x1b[D\x1b[1;5F"},
                    EditCase{"CtrlLeftOverWords", "xx run1\x1b[1;5D\x1b[1;5D\x1b[3~\x1b[3~\x1b[3~"},
                    EditCase{"CtrlUErasesTheReply", "abc\x15run1"},
                    EditCase{"RightAtTheEndTypesABlank", "run1\x1b[C"}),
    [](const auto& info) { return std::string(info.param.name); });

// The break moves the cursor to the end of the reply first.
TEST_F(ReplyE2eTest, BreakIsWrittenBehindTheWholeReply) {
  Start(kTrace);
  program().Type("abc\x1b[H\x03");
  ASSERT_TRUE(program().WaitForRow(2, text::kHitAnyKey));
  EXPECT_EQ(program().Row(1), std::string(text::kFileNameQuestion) + "? abc*Break*");
  program().Type("x");
  EXPECT_EQ(program().WaitExit(), 0);
}

// Ctrl-T shows the function-key line on row 25; the records scroll above it and leave it.
TEST_F(ReplyE2eTest, FunctionKeyLineStaysWhileRecordsScroll) {
  const int kStart = 36000;
  Start(AlternatingTrace(30, kStart, "20", "A0"));
  program().Type("\x14");
  const std::string keys =
      "1       2       3       4       5       6       7       8       9       10";
  ASSERT_TRUE(program().WaitForRow(25, keys));
  program().Type("run1\r1\r");
  const std::vector<std::string> records =
      AlternatingRecords(30, kStart, text::kSys1Code2, text::kSys1Code10);
  ASSERT_TRUE(program().WaitForRow(23, records.back()));
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(program().Row(22), records.back());
  EXPECT_EQ(program().Row(23), text::kClosingLine);
  EXPECT_EQ(program().Row(24), "");
  EXPECT_EQ(program().Row(25), keys);
}

// Standard input from a file that ends inside the first reply: the report, no key prompt.
TEST_F(ReplyE2eTest, InputEndingInsideAReplyIsInputPastEndOfFile) {
  const auto input = drive_.WriteAside("input.txt", "run1");
  Start(kTrace, [&](RunOptions& options) { options.stdin_file = input; });
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(program().Row(1), std::string(text::kFileNameQuestion) + "? run1");
  EXPECT_TRUE(IsReportRow(program().Row(2), "Input past end of file")) << program().Row(2);
  EXPECT_EQ(program().Row(3), "");
  EXPECT_EQ(program().Row(4), "");
  EXPECT_EQ(program().Cursor(), (Position{3, 1}));
  EXPECT_EQ(drive_.DriveContents(), std::vector<std::string>{"DECODE"});
}

}  // namespace
}  // namespace veltrano::e2e
