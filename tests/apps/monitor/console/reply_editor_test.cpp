// SPDX-License-Identifier: GPL-3.0-or-later
// The reply editor and the two questions, on an in-memory display with scripted keys: the key
// table as one table of key sequences, then the screen side (long replies, the function-key
// line, the cursor shape), the endings (break, end of input, a request to end), redirected input
// and output, and the dialogue of a failed conversion.
#include "apps/monitor/console/reply_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/monitor/console/replies.h"
#include "doubles/fake_status_port.h"
#include "doubles/memory_file_system.h"
#include "doubles/memory_output.h"
#include "doubles/scripted_keyboard.h"
#include "doubles/test_machine.h"
#include "apps/monitor/failure/run_ending.h"
#include "platform/ports/status_port.h"
#include "platform/process/clock.h"
#include "platform/terminal/cell_memory_display.h"

namespace veltrano {
namespace {

using Keys = std::vector<Keystroke>;

// Each char goes through an unsigned byte, so that codes above 0x7F, such as the "\xFF" of the key
// table, keep their value where char is signed and do not turn negative.
Keys Text(std::string_view text) {
  Keys keys;
  for (char c : text) keys.push_back(CharacterKey(static_cast<std::uint8_t>(c)));
  return keys;
}
// Zero times gives no keys. CtrlLeftToStart asks for four presses on a text of three words, so
// that the last press already finds the cursor at 0 and has to leave it there.
Keys Repeat(const Keys& keys, int times) {
  Keys out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), keys.begin(), keys.end());
  return out;
}
// The parts keep their order, and a part may be a named key, a typed text or a braced single
// keystroke. The result is a flat script, which is what Rig queues on its keyboard.
Keys Join(std::initializer_list<Keys> parts) {
  Keys out;
  for (const Keys& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Masking with 0x1F keeps the low five bits, the code a terminal sends for Ctrl with that key: 'C'
// (0x43) gives 3 and ']' (0x5D) gives 29. Ctrl('H') and Ctrl('I') are therefore the same
// keystrokes as kBackspace and kTab.
Keys Ctrl(char letter) { return {CharacterKey(static_cast<std::uint8_t>(letter & 0x1F))}; }
const Keys kEnter = {CharacterKey(13)};
const Keys kBackspace = {CharacterKey(8)};
const Keys kTab = {CharacterKey(9)};
const Keys kEsc = {CharacterKey(27)};
const Keys kDel = {ExtendedKey(0x53)};
const Keys kIns = {ExtendedKey(0x52)};
const Keys kLeft = {ExtendedKey(0x4B)};
const Keys kRight = {ExtendedKey(0x4D)};
const Keys kHome = {ExtendedKey(0x47)};
const Keys kEnd = {ExtendedKey(0x4F)};
const Keys kCtrlLeft = {ExtendedKey(0x73)};
const Keys kCtrlRight = {ExtendedKey(0x74)};
const Keys kCtrlEnd = {ExtendedKey(0x75)};
// Ctrl-Break comes to the editor as an extended key with code 0, unlike Ctrl-C, which is the
// character 3. BreakKeys runs both, as they must end a question alike.
const Keys kCtrlBreak = {ExtendedKey(0x00)};

// A machine of test doubles with a ScreenWriter and a RunEnding on it.
struct Rig : TestMachine {
  // The whole script is queued before anything reads it, so no test types while a question is
  // open. A script without an Enter runs dry in the middle of the reply; the editor then meets the
  // end of input and throws RunEnded. The flags are given as {true, false} for redirected output
  // and {false, true} for redirected input.
  explicit Rig(Keys keys, ConsoleFlags console = {}) : TestMachine(console) {
    for (const Keystroke& key : keys) keyboard.Type(key);
  }

  // Joins whole rows, trailing blanks included, so that a reply wrapped over several rows compares
  // as one string. Rows count from 1. Row keeps the padding that this needs, while RowText gives a
  // row without its trailing blanks.
  std::string ShownFrom(int row, std::size_t length) const {
    std::string shown;
    for (int r = row; r <= display.Rows(); ++r) shown += display.Row(r);
    return shown.substr(0, length);
  }

  // Made from the parts of the base, which are constructed before it. It also carries
  // function_key_line from one question to the next, so tests of AskText and AskInteger set and
  // read the flag here.
  ReplyContext context{machine, screen, ending};
};

// --- The key table -------------------------------------------------------------------------

struct EditCase {
  const char* name;
  Keys keys;  // Enter is added
  // The reply as Read returns it, with the blanks that Tab or Right typed at its end: "abc" and a
  // Tab gives eight characters.
  std::string reply;
  // An offset into the reply from 0, taken after Enter. It equals the length when the cursor
  // stands behind the last character, and Enter itself does not move it.
  std::size_t cursor;
  // The sum over the whole script, not the beeps of the last key.
  int beeps;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EditCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

// The longest reply the editor takes. One more character is refused with a beep, but overwriting
// inside a full reply still works, since it does not lengthen it.
const std::string k255(255, 'a');
// The digit belongs to its word, while the comma and the blanks separate words. The text has 14
// characters, so Ctrl-Right from the last word stops at 14.
const std::string kWords = "one, two3 four";  // words start at 0, 5 and 10

class EditorKeys : public testing::TestWithParam<EditCase> {};

// Each case runs the editor itself, without AskText around it, and checks what Read returns, the
// state it leaves and the screen. A key that edits the text correctly but redraws it wrongly
// therefore fails as well.
TEST_P(EditorKeys, GiveTheReplyAndCursor) {
  const EditCase& c = GetParam();
  Rig rig(Join({c.keys, kEnter}));
  rig.screen.ClearScreen();
  // AskText would write this mark; here the test has to, because the editor starts at the cursor
  // it finds. The reply then begins in column 3.
  rig.screen.WriteText(kQuestionMark);
  // The editor changes this variable on Ctrl-T, so it has to outlive the editor.
  bool function_key_line = false;
  ReplyEditor editor(rig.machine, rig.screen, rig.ending, function_key_line,
                     location::kFileNameReply);
  EXPECT_EQ(editor.Read(), c.reply);
  EXPECT_EQ(editor.state().cursor, c.cursor);
  EXPECT_FALSE(editor.state().insert) << "Enter switches insert mode off";
  EXPECT_EQ(rig.display.beeps(), c.beeps);
  // The screen shows exactly the reply after the "? ", with blanks where longer texts stood.
  const std::string expected = std::string(kQuestionMark) + c.reply;
  // 400 columns are five rows of 80. The longest case takes 2 + 255 = 257 of them, so the count of
  // blanks cannot go below zero, and remains of an erased longer text would show up among them.
  EXPECT_EQ(rig.ShownFrom(1, 400), expected + std::string(400 - expected.size(), ' '));
}

// Some results are easy to get wrong. Backspace at the start deletes the character under the
// cursor, so "abc" becomes "bc". Right at the end types a blank, and in a full reply it beeps
// instead. Tab goes to the next multiple of 8: from 250 it wants six blanks up to 256, five fit,
// and the sixth gives the one beep. Home, End and Right switch insert mode off where Backspace and
// Ctrl-T keep it, so "ab", Home, Ins, Right, "z" overwrites the b and gives "az". BeepingKeys has
// ten refused keys and expects ten beeps.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorKeys,
    testing::Values(
        EditCase{"Typed", Text("abc"), "abc", 3, 0},
        EditCase{"OverwriteNeverLengthens", Join({Text("abc"), kHome, Text("xy")}), "xyc", 2, 0},
        EditCase{"InsertPushesRight", Join({Text("abc"), kHome, kIns, Text("xy")}), "xyabc", 2, 0},
        EditCase{"InsOffAgain", Join({Text("abc"), kHome, kIns, kIns, Text("x")}), "xbc", 1, 0},
        EditCase{"RightSwitchesInsertOff", Join({Text("ab"), kHome, kIns, kRight, Text("z")}), "az",
                 2, 0},
        EditCase{"BackspaceKeepsInsert", Join({Text("abc"), kLeft, kIns, kBackspace, Text("x")}),
                 "axc", 2, 0},
        EditCase{"CtrlJSwitchesInsertOff", Join({Text("ab"), kHome, kIns, Ctrl('J'), Text("x")}),
                 "xb", 1, 0},
        EditCase{"CtrlTKeepsInsert",
                 Join({Text("ab"), kHome, kIns, Ctrl('T'), Ctrl('T'), Text("x")}), "xab", 1, 0},
        EditCase{"CharactersKeepInsert", Join({Text("cd"), kHome, kIns, Text("ab"), Text("x")}),
                 "abxcd", 3, 0},
        EditCase{"Backspace", Join({Text("abc"), kBackspace}), "ab", 2, 0},
        EditCase{"BackspaceAtStart", Join({Text("abc"), kHome, kBackspace}), "bc", 0, 0},
        EditCase{"BackspaceEmpty", kBackspace, "", 0, 0},
        EditCase{"DelInMiddle", Join({Text("abc"), kHome, kDel}), "bc", 0, 0},
        EditCase{"DelAtEnd", Join({Text("abc"), kDel}), "abc", 3, 0},
        EditCase{"LeftAtStart", Join({Text("a"), kHome, kLeft}), "a", 0, 0},
        EditCase{"HomeEnd", Join({Text("abc"), kHome, kEnd, Text("d")}), "abcd", 4, 0},
        EditCase{"RightInside", Join({Text("ab"), kHome, kRight, Text("x")}), "ax", 2, 0},
        EditCase{"RightAtEndTypesBlank", Join({Text("ab"), kRight}), "ab ", 3, 0},
        EditCase{"CtrlLeftOnce", Join({Text(kWords), kCtrlLeft}), kWords, 10, 0},
        EditCase{"CtrlLeftTwice", Join({Text(kWords), kCtrlLeft, kCtrlLeft}), kWords, 5, 0},
        EditCase{"CtrlLeftToStart", Join({Text(kWords), Repeat(kCtrlLeft, 4)}), kWords, 0, 0},
        EditCase{"CtrlLeftNoWord", Join({Text(" ,; "), kCtrlLeft}), " ,; ", 0, 0},
        EditCase{"CtrlRightOnce", Join({Text(kWords), kHome, kCtrlRight}), kWords, 5, 0},
        EditCase{"CtrlRightTwice", Join({Text(kWords), kHome, Repeat(kCtrlRight, 2)}), kWords, 10,
                 0},
        EditCase{"CtrlRightToEnd", Join({Text(kWords), kHome, Repeat(kCtrlRight, 3)}), kWords, 14,
                 0},
        EditCase{"WordsAreAsciiOnly", Join({Text("ab\x82\x83 cd"), kCtrlLeft, kCtrlLeft}),
                 "ab\x82\x83 cd", 0, 0},
        EditCase{"CtrlEnd", Join({Text("abcdef"), kHome, kRight, kRight, kCtrlEnd}), "ab", 2, 0},
        EditCase{"Esc", Join({Text("abc"), kEsc, Text("x")}), "x", 1, 0},
        EditCase{"Tab", kTab, "        ", 8, 0},
        EditCase{"TabToNextStop", Join({Text("abc"), kTab}), "abc     ", 8, 0},
        EditCase{"TabOnAStop", Join({Text("abcdefgh"), kTab}), "abcdefgh        ", 16, 0},
        EditCase{"TabOverwrites", Join({Text("abcdefghij"), kHome, kTab}), "        ij", 8, 0},
        EditCase{"TabInserts", Join({Text("ab"), kHome, kIns, kTab}), "        ab", 8, 0},
        EditCase{"CharacterRefusedAtLimit", Join({Text(k255), Text("b")}), k255, 255, 1},
        EditCase{"RightAtEndOfFullReply", Join({Text(k255), kRight}), k255, 255, 1},
        EditCase{"OverwriteAtLimitTaken", Join({Text(k255), kHome, Text("b")}),
                 "b" + k255.substr(1), 1, 0},
        EditCase{"InsertAtLimitRefused", Join({Text(k255), kHome, kIns, Text("b")}), k255, 0, 1},
        EditCase{"TabStopsAtLimit", Join({Text(std::string(250, 'a')), kTab}),
                 std::string(250, 'a') + "     ", 255, 1},
        EditCase{"ControlCharactersAreTyped", Join({Ctrl('A'), Ctrl('Z'), Text("\xFF")}),
                 "\x01\x1A\xFF", 3, 0},
        EditCase{"CtrlLetterEquivalents",
                 Join({Text("abc d"), Ctrl('H'), Ctrl(']'), Ctrl('\\'), Ctrl('K'), Ctrl('R'),
                       Text("x"), Ctrl('N'), Ctrl('B'), Ctrl('F'), Ctrl('I')}),
                 "xabc    ", 8, 0},
        EditCase{
            "CtrlEAndCtrlU",
            Join({Text("abc"), Ctrl('K'), Ctrl('\\'), Ctrl('E'), Text("x"), Ctrl('U'), Text("y")}),
            "y", 1, 0},
        EditCase{"BeepingKeys",
                 Join({Text("a"),
                       {ExtendedKey(0x48)},
                       {ExtendedKey(0x51)},
                       Ctrl('G'),
                       Ctrl('L'),
                       {CharacterKey(30)},
                       {ExtendedKey(0x1E)},
                       {ExtendedKey(0x54)},
                       {ExtendedKey(0x8C)},
                       {ExtendedKey(0x0F)},
                       {ExtendedKey(0x03)}}),
                 "a", 1, 10},
        EditCase{"IgnoredKeys",
                 Join({Text("a"),
                       {ExtendedKey(0x3B)},
                       {ExtendedKey(0x86)},
                       {ExtendedKey(0x4C)},
                       {ExtendedKey(0x8D, true)}}),
                 "a", 1, 0}));

// --- The screen side ------------------------------------------------------------------------

// The cursor after "? " on the last row of the window, so that a long reply scrolls.
TEST(ReplyOnScreen, LongReplyContinuesOnTheNextRowsAndScrolls) {
  // With "? " this takes 102 columns, so the reply has already wrapped, and the window scrolled,
  // before Home goes back to the row above and the insertion pushes the text on.
  const std::string first(100, 'a');
  Rig rig(Join({Text(first), kHome, kIns, Text("XY"), kEnter}));
  rig.screen.ClearScreen();
  // 23 line ends bring the cursor from row 1 to row 24, the last row that scrolls.
  for (int row = 1; row < 24; ++row) rig.screen.EndLine();
  rig.screen.WriteText(kQuestionMark);
  bool function_key_line = false;
  ReplyEditor editor(rig.machine, rig.screen, rig.ending, function_key_line,
                     location::kFileNameReply);
  const std::string reply = editor.Read();
  EXPECT_EQ(reply, "XY" + first);
  // The reply (104 columns with its "? ") now stands on rows 23 and 24, the window scrolled once.
  EXPECT_EQ(rig.ShownFrom(23, 160), std::string(kQuestionMark) + reply + std::string(56, ' '));
  // Row 25 belongs to the function-key line, so neither the scrolling nor the wrapped reply may
  // write there.
  EXPECT_EQ(rig.display.RowText(25), "");
  // Enter left the cursor after the reply's end.
  EXPECT_EQ(rig.screen.Cursor(), (CursorPosition{24, 25}));
}

// A reply that ends in the last column: after Enter the line end leaves no empty row.
TEST(ReplyOnScreen, ReplyFillingTheRowEndsWithoutAnEmptyRow) {
  const std::string question = "Name:";
  // 80 - 5 - 2 = 73 characters, so that question, mark and reply fill the row to its last column.
  const std::string reply(80 - question.size() - kQuestionMark.size(), 'n');
  Rig rig(Join({Text(reply), kEnter}));
  rig.screen.ClearScreen();
  EXPECT_EQ(AskText(rig.context, question), reply);
  // Row 2, not row 3: the full row already counts as ended, and the line end after Enter must not
  // add another.
  EXPECT_EQ(rig.screen.Cursor(), (CursorPosition{2, 1}));
  EXPECT_EQ(rig.display.RowText(1), question + std::string(kQuestionMark) + reply);
}

// The first script has no Enter, so that the screen is checked while the reply is still open. The
// second answers a question with the flag already set.
TEST(ReplyOnScreen, CtrlTShowsAndRemovesTheFunctionKeyLine) {
  Rig rig(Join({Text("ab"), Ctrl('T'), Text("c")}));
  rig.screen.ClearScreen();
  rig.screen.WriteText(kQuestionMark);
  bool function_key_line = false;
  ReplyEditor editor(rig.machine, rig.screen, rig.ending, function_key_line,
                     location::kFileNameReply);
  EXPECT_THROW(editor.Read(), RunEnded);  // the script ends: end of input
  EXPECT_TRUE(function_key_line);
  std::string line;
  for (int key = 1; key <= 10; ++key) {
    std::string field = std::to_string(key);
    // Ten fields of eight columns fill the 80 of the row. The keys have no texts here, so each
    // field is its number and blanks, and "10" has one blank fewer.
    field.resize(8, ' ');
    line += field;
  }
  EXPECT_EQ(rig.display.Row(25), line);
  EXPECT_EQ(rig.display.RowText(1), "? abc") << "the cursor stayed in the reply";

  // The line stays across questions until Ctrl-T again; then the row is blank.
  Rig again(Join({Ctrl('T'), kEnter}));
  // The flag is set by hand, as an earlier question would have left it, so the single Ctrl-T of
  // the script has to switch the line off.
  again.context.function_key_line = true;
  again.screen.ClearScreen();
  EXPECT_EQ(AskText(again.context, "Q"), "");
  EXPECT_FALSE(again.context.function_key_line);
  EXPECT_EQ(again.display.RowText(25), "");
}

// Both scripts stop without an Enter, since Enter switches insert mode off and the half block
// would be gone before the check.
TEST(ReplyOnScreen, CursorIsAHalfBlockInInsertMode) {
  Rig insert(Join({Text("ab"), kIns}));
  EXPECT_THROW(AskText(insert.context, "Q"), RunEnded);
  EXPECT_EQ(insert.display.Shape(), CursorShape::kHalfBlock);

  // Home ends insert mode, and the shape has to follow at once, not only at the next character.
  Rig overwrite(Join({Text("ab"), kIns, kHome}));
  EXPECT_THROW(AskText(overwrite.context, "Q"), RunEnded);
  EXPECT_EQ(overwrite.display.Shape(), CursorShape::kUnderline);
}

// --- The endings ----------------------------------------------------------------------------

class BreakKeys : public testing::TestWithParam<Keys> {};

// Home puts the cursor on the "a" before the break, yet "*Break*" has to stand behind the whole
// reply and not overwrite it.
TEST_P(BreakKeys, WriteBreakRightAfterTheReply) {
  Rig rig(Join({Text("abc"), kHome, GetParam(), Text("typed ahead"), kEnter}));
  rig.screen.ClearScreen();
  EXPECT_THROW(AskText(rig.context, "Q:"), RunEnded);
  EXPECT_EQ(rig.display.RowText(1), "Q:? abc*Break*");
  EXPECT_EQ(rig.display.RowText(2), "Hit any key to return to system");
  // The text typed ahead has to be thrown away, or its first key would answer the prompt on row 2
  // before anyone has read it.
  EXPECT_GE(rig.keyboard.discards(), 1);
  EXPECT_EQ(rig.display.beeps(), 0);
}

INSTANTIATE_TEST_SUITE_P(CtrlCAndCtrlBreak, BreakKeys, testing::Values(Ctrl('C'), kCtrlBreak));

TEST(ReplyEndings, BreakOnRedirectedOutputFollowsTheReply) {
  Rig rig(Join({Text("abc"), Ctrl('C')}), ConsoleFlags{true, false});
  EXPECT_THROW(AskText(rig.context, "Q:"), RunEnded);
  // "Q:? abc" and "*Break*" are seven bytes each. What the ending writes after these 14 is not
  // checked here.
  EXPECT_EQ(rig.output.bytes().substr(0, 14), "Q:? abc*Break*");
}

// The two kinds of question report different addresses, 0110 for a text and 0128 for a number, so
// each has to pass its own location on to the failure. The unfinished reply stays on row 1 and the
// message starts on a row of its own.
TEST(ReplyEndings, EndOfInputIsTheFailureOfTheQuestion) {
  Rig text(Text("abc"), ConsoleFlags{false, true});
  text.screen.ClearScreen();
  EXPECT_THROW(AskText(text.context, "Q:"), RunEnded);
  EXPECT_EQ(text.display.RowText(1), "Q:? abc");
  EXPECT_EQ(text.display.RowText(2),
            "Input past end of file in module VELTRANO at address 0D6A:0110");

  Rig menu(Text("1"), ConsoleFlags{false, true});
  menu.screen.ClearScreen();
  EXPECT_THROW(AskInteger(menu.context, "Q "), RunEnded);
  EXPECT_EQ(menu.display.RowText(2),
            "Input past end of file in module VELTRANO at address 0D6A:0128");
}

// A request to end throws RunEnded as a break does, but writes neither "*Break*" nor the prompt
// for a key, so row 2 stays empty.
TEST(ReplyEndings, RequestToEndStopsWithoutBreakText) {
  Rig rig(Join({Text("abc"), {Keystroke{KeyKind::kTerminate, 0, 0, false}}}));
  rig.screen.ClearScreen();
  EXPECT_THROW(AskText(rig.context, "Q:"), RunEnded);
  EXPECT_EQ(rig.display.RowText(1), "Q:? abc");
  EXPECT_EQ(rig.display.RowText(2), "");
}

// --- Redirected input and output ------------------------------------------------------------

TEST(RedirectedInput, BytesActAsKeys) {
  // LF and NUL do nothing (LF does not even switch insert mode off); CR ends the reply; other
  // control bytes are their keys: Ctrl-K Home, Ctrl-R Ins, BS, ESC.
  Rig rig(Text(std::string("zz\x1B"
                           "ab\n\0c\x0B\x12\nx\by\r",
                           15)),
          ConsoleFlags{false, true});
  rig.screen.ClearScreen();
  // ESC drops "zz"; "abc" is typed around the ignored LF and NUL; Home and Ins follow, and the
  // next LF leaves insert mode on. So x goes in before the a, Backspace takes it out, and y gives
  // "yabc". Had the LF ended insert mode, as Ctrl-J does on the keyboard, x would have overwritten
  // the a. The length 15 is given because the text holds a NUL.
  EXPECT_EQ(AskText(rig.context, "Q:"), "yabc");
  EXPECT_EQ(rig.display.RowText(1), "Q:? yabc");
}

TEST(RedirectedOutput, ReplyIsWrittenOnceWhenEnterEndsIt) {
  Rig rig(Join({Text("abx"), kBackspace, Text("c"), kEnter}), ConsoleFlags{true, false});
  EXPECT_EQ(AskText(rig.context, "Q:"), "abc");
  // A file cannot take back a character, so the x that Backspace removed must not appear. The
  // finished reply goes out in one piece, followed by CR LF.
  EXPECT_EQ(rig.output.bytes(), "Q:? abc\r\n");
}

// --- The dialogue of a reply that does not convert ------------------------------------------

struct DialogueCase {
  const char* name;
  std::string first_reply;
  std::vector<std::string> rows;  // from row 1, then the question again with the reply 2
};

void PrintTo(const DialogueCase& c, std::ostream* out) { *out << c.name; }

class FailedReply : public testing::TestWithParam<DialogueCase> {};

// The script holds both answers, so AskInteger has to ask again by itself and return only the
// second. The failed reply stays on the screen above the new question.
TEST_P(FailedReply, IsAnsweredAndAskedAgain) {
  const DialogueCase& c = GetParam();
  Rig rig(Join({Text(c.first_reply), kEnter, Text("2"), kEnter}));
  rig.screen.ClearScreen();
  EXPECT_EQ(AskInteger(rig.context, "Menu "), 2);
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    EXPECT_EQ(rig.display.RowText(static_cast<int>(i) + 1), c.rows[i]) << "row " << i + 1;
  }
  // The accepted reply ends its line too: after the four rows of the Form case the cursor is at
  // the start of row 5.
  EXPECT_EQ(rig.screen.Cursor(), (CursorPosition{static_cast<int>(c.rows.size()) + 1, 1}));
}

// A malformed reply has no line for its reason, so its dialogue is one row shorter than the other
// two. 40000 is above 32767 and overflows, while the % in "2.5%" demands a whole number and makes
// it a type mismatch.
INSTANTIATE_TEST_SUITE_P(
    Menu, FailedReply,
    testing::Values(
        DialogueCase{"Form", "abc", {"Menu ? abc", "", "Redo from start", "Menu ? 2"}},
        DialogueCase{
            "Overflow", "40000", {"Menu ? 40000", "", "Overflow", "Redo from start", "Menu ? 2"}},
        DialogueCase{"TypeMismatch",
                     "2.5%",
                     {"Menu ? 2.5%", "", "Type mismatch", "Redo from start", "Menu ? 2"}}));

// Outside quotes a comma does not belong to a text, so the first reply is refused. Inside them it
// does: the quotes stay on the screen but are not part of the result.
TEST(FailedReply, TextWithACommaIsAskedAgain) {
  Rig rig(Join({Text("a,b"), kEnter, Text("\"a,b\""), kEnter}));
  rig.screen.ClearScreen();
  EXPECT_EQ(AskText(rig.context, "Name:"), "a,b");
  EXPECT_EQ(rig.display.RowText(1), "Name:? a,b");
  EXPECT_EQ(rig.display.RowText(2), "");
  EXPECT_EQ(rig.display.RowText(3), "Redo from start");
  EXPECT_EQ(rig.display.RowText(4), "Name:? \"a,b\"");
}

}  // namespace
}  // namespace veltrano
