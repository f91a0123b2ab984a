// SPDX-License-Identifier: GPL-3.0-or-later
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
    [](const auto& test_info) { return std::string(test_info.param.name); });

// File-name replies that give no name: an empty one is asked again under an empty row with no
// message, one that does not convert after "Redo from start".
struct FileNameCase {
  const char* name;
  const char* reply;
  std::vector<std::string> rows;  // from row 2 on, ending with the question asked again
};
void PrintTo(const FileNameCase& c, std::ostream* os) { *os << c.name; }

class FileNameReplyTest : public RunTest, public testing::WithParamInterface<FileNameCase> {};

TEST_P(FileNameReplyTest, ReplyWithoutANameAsksAgain) {
  const FileNameCase& c = GetParam();
  Start(kTrace);
  program().Type(std::string(c.reply) + "\r");
  const int question_row = 1 + static_cast<int>(c.rows.size());
  ASSERT_TRUE(program().WaitForRow(question_row, c.rows.back()));
  ExpectRows(2, c.rows);
  program().Type("run1\r1\rx");
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(program().Row(question_row), c.rows.back() + " run1");
  EXPECT_EQ(Log(), LogBytes(text::Headings(1)));
}

const std::string kFileQuestionRow = std::string(text::kFileNameQuestion) + "?";

INSTANTIATE_TEST_SUITE_P(
    Replies, FileNameReplyTest,
    testing::Values(FileNameCase{"Empty", "", {"", kFileQuestionRow}},
                    FileNameCase{"Blanks", "   ", {"", kFileQuestionRow}},
                    FileNameCase{"TwoQuotes", "\"\"", {"", kFileQuestionRow}},
                    FileNameCase{"Comma", "a,b", {"", std::string(text::kRedo), kFileQuestionRow}},
                    FileNameCase{"TextAfterQuote",
                                 "\"run1\"x",
                                 {"", std::string(text::kRedo), kFileQuestionRow}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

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
                    EditCase{"RightAtTheEndTypesABlank", "run1\x1b[C"},
                    EditCase{"CharacterWithoutCp866FormIsDropped", "ru€n1"},
                    EditCase{"FunctionKeysDoNothing", "ru\x1bOP\x1b[15~n1"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// A thin underline in overwrite mode, a block in insert mode; put back at the end.
TEST_F(ReplyE2eTest, CursorShapeShowsTheEditMode) {
  constexpr int kBlock = 1;
  constexpr int kUnderline = 2;
  Start(kTrace);
  EXPECT_EQ(program().props().cursor_shape, kUnderline);
  program().Type("\x1b[2~");
  EXPECT_TRUE(program().WaitFor([&] { return program().props().cursor_shape == kBlock; }))
      << "Ins gave no block cursor";
  program().Type("\x1b[H");
  EXPECT_TRUE(program().WaitFor([&] { return program().props().cursor_shape == kUnderline; }))
      << "Home did not switch insert mode off";
  program().Type("run1\r1\rx");
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(Log(), LogBytes(text::Headings(1)));
  EXPECT_EQ(program().props(), program().props_before())
      << "now: " << Describe(program().props())
      << "\nbefore: " << Describe(program().props_before());
}

// A terminal on the Russian layout sends Alt with a letter as ESC and the letter. Alt-ф is Alt
// with the A key: a beep; Alt-ж is Alt with the semicolon key, which the key table does not
// name: nothing. Neither is the Esc key, so the reply typed before them stays.
TEST_F(ReplyE2eTest, AltWithACyrillicLetterKeepsTheReply) {
  Start(kTrace);
  program().Type("run1\x1bф");
  ASSERT_TRUE(program().WaitFor([&] { return program().bells() == 1; }));
  program().Type("\x1bж");
  program().Type("2");
  const std::string row = std::string(text::kFileNameQuestion) + "? run12";
  ASSERT_TRUE(program().WaitForRow(1, row));
  program().Type("\r1\rx");
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(program().bells(), 1);
  EXPECT_EQ(Log("RUN12.TXT"), LogBytes(text::Headings(1)));
}

// A reply of 255 characters continues over the next rows; a 256th character, Right at its end
// and Up beep and change nothing. The name is too long for the file: "Bad file name".
TEST_F(ReplyE2eTest, LongestReplyWrapsAndFurtherKeysBeep) {
  Start(kTrace);
  const std::string reply(255, 'a');
  program().Type(reply);
  const int first_row = 80 - static_cast<int>(Columns(text::kFileNameQuestion)) - 2;
  const int last_row = 255 - first_row - 2 * 80;
  const std::string first =
      std::string(text::kFileNameQuestion) + "? " + reply.substr(0, first_row);
  const std::vector<std::string> rows = {first, std::string(80, 'a'), std::string(80, 'a'),
                                         std::string(last_row, 'a')};
  ASSERT_TRUE(program().WaitFor([&] {
    return program().Row(4) == rows[3] && program().Cursor() == Position{4, last_row + 1};
  }));
  ExpectRows(1, rows);
  EXPECT_EQ(program().bells(), 0);
  for (const char* key : {"b", "\x1b[C", "\x1b[A"}) {
    const int bells = program().bells();
    program().Type(key);
    EXPECT_TRUE(program().WaitFor([&] { return program().bells() == bells + 1; }))
        << "no beep for " << (key[0] == 'b' ? "the 256th character" : key + 1);
  }
  ExpectRows(1, rows);
  EXPECT_EQ(program().Cursor(), (Position{4, last_row + 1}));
  program().Type("\r1\r");
  ASSERT_TRUE(program().WaitForRow(14, text::kHitAnyKey));
  ExpectRows(5, {"", std::string(text::kMenu1), std::string(text::kMenu2),
                 std::string(text::kMenu3) + "? 1", "", std::string(text::kAnyKeyNotice), ""});
  EXPECT_TRUE(IsReportRow(program().Row(12), "Bad file name")) << program().Row(12);
  EXPECT_EQ(program().AnswerKeyPrompt("x"), 0);
  EXPECT_EQ(drive_.DriveContents(), std::vector<std::string>{"DECODE"});
}

// Twelve empty replies bring the question to row 24; a reply that runs past column 80 there
// scrolls rows 1 to 24 (the function-key line on row 25 stays), and Backspace brings it back.
TEST_F(ReplyE2eTest, ReplyOnTheLastRowScrollsAndShrinksBack) {
  Start(kTrace);
  const std::string keys =
      "1       2       3       4       5       6       7       8       9       10";
  program().Type("\x14");
  for (int i = 0; i < 12; ++i) program().Type("\r");
  const std::string question = std::string(text::kFileNameQuestion) + "?";
  ASSERT_TRUE(program().WaitFor(
      [&] { return program().Row(24) == question && program().Row(22) == question; }));
  const std::string reply = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  const std::size_t on_first_row = 80 - Columns(text::kFileNameQuestion) - 2;
  program().Type(reply);
  ASSERT_TRUE(program().WaitFor([&] { return program().Cursor() == Position{24, 14}; }));
  ExpectRows(
      22, {"", question + " " + reply.substr(0, on_first_row), reply.substr(on_first_row), keys});
  program().Type(std::string(14, '\x7f'));
  ASSERT_TRUE(program().WaitFor([&] { return program().Cursor() == Position{23, 80}; }));
  ExpectRows(23, {question + " " + reply.substr(0, 26), "", keys});
  program().Type("\x15run1\r1\rx");
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(program().Row(25), keys);
  EXPECT_EQ(Log(), LogBytes(text::Headings(1)));
}

// Control characters typed into a reply show their code page 866 glyphs; in a file name they
// are invalid.
TEST_F(ReplyE2eTest, ControlCharactersShowTheirGlyphs) {
  Start(kTrace);
  program().Type("ab\x01\x04");
  const std::string row = std::string(text::kFileNameQuestion) + "? ab☺♦";
  ASSERT_TRUE(program().WaitForRow(1, row));
  program().Type("\r1\r");
  ASSERT_TRUE(program().WaitForRow(11, text::kHitAnyKey));
  EXPECT_TRUE(IsReportRow(program().Row(9), "Bad file name")) << program().Row(9);
  EXPECT_EQ(program().AnswerKeyPrompt("x"), 0);
  EXPECT_EQ(drive_.DriveContents(), std::vector<std::string>{"DECODE"});
}

// A reply that ends in column 80 leaves the cursor beyond the row; the line end after it then
// moves one row only.
TEST_F(ReplyE2eTest, ReplyEndingInColumn80LeavesNoExtraRow) {
  Start(kTrace);
  const std::string reply(80 - Columns(text::kFileNameQuestion) - 2, 'z');
  program().Type(reply + "\r1\r");
  ASSERT_TRUE(program().WaitForText(text::kHitAnyKey));
  ExpectRows(1, {std::string(text::kFileNameQuestion) + "? " + reply, "", std::string(text::kMenu1),
                 std::string(text::kMenu2), std::string(text::kMenu3) + "? 1", "",
                 std::string(text::kAnyKeyNotice), ""});
  EXPECT_TRUE(IsReportRow(program().Row(9), "Bad file name")) << program().Row(9);
  EXPECT_EQ(program().AnswerKeyPrompt("x"), 0);
}

// The break moves the cursor to the end of the reply first.
TEST_F(ReplyE2eTest, BreakIsWrittenBehindTheWholeReply) {
  Start(kTrace);
  program().Type("abc\x1b[H\x03");
  ASSERT_TRUE(program().WaitForRow(2, text::kHitAnyKey));
  EXPECT_EQ(program().Row(1), std::string(text::kFileNameQuestion) + "? abc*Break*");
  EXPECT_EQ(program().AnswerKeyPrompt("x"), 0);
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
