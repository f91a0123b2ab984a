// SPDX-License-Identifier: GPL-3.0-or-later
// The screen model on display memory, and the same texts on a redirected standard output: the fit
// rule that moves a long code-table line, the deferred wrap at column 81, the line end that
// scrolls rows 1 to 24 and leaves row 25 alone, and the editor's operations.
#include "apps/monitor/console/screen_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/memory_output.h"
#include "systems/code_table.h"
#include "platform/terminal/cell_memory_display.h"
#include "platform/terminal/display.h"
#include "platform/terminal/standard_output.h"

namespace veltrano {
namespace {

constexpr std::string_view kTime = "09:15:03";
constexpr std::string_view kInterval = "    0.50000";        // the 11-character IntervalField
constexpr std::string_view kLongInterval = "%-86399.50000";  // the 13-character overflow form

// The code-table lines the fit rule is about.
std::string_view Line61() { return LoadCodeTable(2)[8]; }  // B OR PATH BUSY / A CLEAR / B CLEAR
std::string_view Line63() { return LoadCodeTable(2)[5]; }
std::string_view Line65() { return LoadCodeTable(3)[2]; }
std::string_view ShortLine() { return LoadCodeTable(1)[0]; }  // 20 characters

std::string Text(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  return std::string(a).append(b).append(c);
}

// Display memory that also counts what reaches it, for the one-piece rule.
class CountingDisplay : public CellMemoryDisplay {
 public:
  void PutCells(int row, int column, std::string_view bytes) override {
    ++puts;
    CellMemoryDisplay::PutCells(row, column, bytes);
  }
  void SetCursor(CursorPosition position) override {
    ++cursor_moves;
    CellMemoryDisplay::SetCursor(position);
  }
  int puts = 0;
  int cursor_moves = 0;
};

// Standard output that counts its writes.
class CountingOutput : public MemoryOutput {
 public:
  void Write(std::string_view bytes) override {
    ++writes;
    MemoryOutput::Write(bytes);
  }
  int writes = 0;
};

// One change record as the records write it: time, interval, code-table line, line end.
void Record(ScreenWriter& screen, std::string_view field, std::string_view line) {
  screen.WriteText(kTime);
  screen.WriteField(field);
  screen.WriteText(line);
  screen.EndLine();
}

struct Screen : ::testing::Test {
  // Writes "row N" on rows 1 to `rows`, leaving the cursor at the end of the last one.
  void FillRows(int rows) {
    for (int row = 1; row <= rows; ++row) {
      if (row > 1) screen.EndLine();
      screen.WriteText("row " + std::to_string(row));
    }
  }

  CountingDisplay display;
  CountingOutput output;
  ScreenWriter screen{display, output, /*output_redirected=*/false};
};

struct FitCase {
  std::string_view name;
  std::string_view field;
  std::string_view (*line)();
  bool moves;  // the code-table line goes whole to the next row
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

constexpr FitCase kFitCases[] = {
    {"Line61FillsTheRowToColumn80", kInterval, Line61, false},
    {"Line63MovesWhole", kInterval, Line63, true},
    {"Line65MovesWhole", kInterval, Line65, true},
    {"Line61MovesAfterAnOverflowingInterval", kLongInterval, Line61, true},
    {"ShortLineFitsAfterAnOverflowingInterval", kLongInterval, ShortLine, false},
};

class FitRule : public Screen, public ::testing::WithParamInterface<FitCase> {};

// Two records one after the other: the first on its row or rows, the second on the very next
// row, with no empty row between them, and the terminal brought up to date at each line end.
TEST_P(FitRule, OnTheScreen) {
  const FitCase& c = GetParam();
  screen.ClearScreen();
  Record(screen, c.field, c.line());
  Record(screen, kInterval, ShortLine());

  int next = 2;
  if (c.moves) {
    EXPECT_EQ(display.RowText(1), Text(kTime, c.field));
    EXPECT_EQ(display.RowText(2), c.line());
    next = 3;
  } else {
    EXPECT_EQ(display.RowText(1), Text(kTime, c.field, c.line()));
  }
  EXPECT_EQ(display.RowText(next), Text(kTime, kInterval, ShortLine()));
  EXPECT_EQ(display.RowText(next + 1), "");
  EXPECT_EQ(screen.Cursor(), (CursorPosition{next + 1, 1}));
  EXPECT_EQ(display.Cursor(), screen.Cursor());
  EXPECT_EQ(display.flushes(), 2);
  EXPECT_TRUE(output.bytes().empty());
}

// The same records as bytes: unbroken lines with CR LF, and a CR LF exactly where the line moves
// on the screen.
TEST_P(FitRule, OnRedirectedOutput) {
  const FitCase& c = GetParam();
  ScreenWriter redirected(display, output, /*output_redirected=*/true);
  redirected.ClearScreen();
  Record(redirected, c.field, c.line());
  Record(redirected, kInterval, ShortLine());
  const std::string first = Text(kTime, c.field) + (c.moves ? "\r\n" : "") + std::string(c.line());
  EXPECT_EQ(output.bytes(), first + "\r\n" + Text(kTime, kInterval, ShortLine()) + "\r\n");
  // One write per line; nothing of it on the display.
  EXPECT_EQ(output.writes, 2);
  for (int row = 1; row <= display.Rows(); ++row) EXPECT_EQ(display.RowText(row), "");
}

INSTANTIATE_TEST_SUITE_P(Records, FitRule, ::testing::ValuesIn(kFitCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(Screen, TheLinesOfTheFitCasesHaveTheirLengths) {
  EXPECT_EQ(Line61().size(), 61u);
  EXPECT_EQ(Line63().size(), 63u);
  EXPECT_EQ(Line65().size(), 65u);
}

// The deferred wrap: after column 80 the cursor stands at 81 until a character or a line end.
TEST_F(Screen, ARowOf80CharactersAndALineEndLeaveNoEmptyRow) {
  const std::string full(80, 'x');
  screen.WriteText(full);
  EXPECT_EQ(screen.Cursor(), (CursorPosition{1, 81}));
  screen.EndLine();
  screen.WriteText("next");
  EXPECT_EQ(display.RowText(1), full);
  EXPECT_EQ(display.RowText(2), "next");
}

TEST_F(Screen, TheCharacterAfterColumn80GoesToTheNextRow) {
  screen.WriteText(std::string(80, 'x'));
  screen.WriteField("y");  // no fit rule: only the deferred wrap moves it
  EXPECT_EQ(display.RowText(2), "y");
  EXPECT_EQ(screen.Cursor(), (CursorPosition{2, 2}));
}

// A text longer than a row, started in column 1, is written on and wraps; the fit rule does not
// move a text that starts in column 1.
TEST_F(Screen, ATextLongerThanARowWrapsAtColumn81) {
  const std::string text = std::string(80, 'a') + std::string(85, 'b');
  screen.WriteText(text);
  EXPECT_EQ(display.RowText(1), std::string(80, 'a'));
  EXPECT_EQ(display.RowText(2), std::string(80, 'b'));
  EXPECT_EQ(display.RowText(3), std::string(5, 'b'));
  EXPECT_EQ(screen.Cursor(), (CursorPosition{3, 6}));
}

TEST_F(Screen, AnEmptyTextAlwaysFits) {
  screen.WriteText(std::string(80, 'x'));
  screen.WriteText("");
  EXPECT_EQ(screen.Cursor(), (CursorPosition{1, 81}));
  EXPECT_EQ(display.RowText(2), "");

  ScreenWriter redirected(display, output, true);
  redirected.WriteText(std::string(100, 'z'));
  redirected.WriteText("");
  redirected.Flush();
  EXPECT_EQ(output.bytes(), std::string(100, 'z'));
}

// A text that fits reaches the display in one piece, and the hardware cursor is moved once.
TEST_F(Screen, ATextThatFitsIsOnePutAndOneCursorMove) {
  screen.WriteText(kTime);
  display.puts = display.cursor_moves = 0;
  screen.WriteText(Line61().substr(0, 50));
  EXPECT_EQ(display.puts, 1);
  EXPECT_EQ(display.cursor_moves, 1);
}

TEST_F(Screen, ALineEndOnRow24ScrollsRows1To24AndLeavesRow25) {
  screen.WriteBottomRow("1       2");
  FillRows(24);
  screen.EndLine();
  EXPECT_EQ(display.RowText(1), "row 2");
  EXPECT_EQ(display.RowText(23), "row 24");
  EXPECT_EQ(display.RowText(24), "");
  EXPECT_EQ(display.RowText(25), "1       2");
  EXPECT_EQ(screen.Cursor(), (CursorPosition{24, 1}));
  EXPECT_EQ(display.scrolls(), 1);
}

// The deferred wrap on the window's last row scrolls too, like a line end.
TEST_F(Screen, TheWrapOnRow24Scrolls) {
  FillRows(23);
  screen.EndLine();
  screen.WriteText(std::string(80, 'x'));
  EXPECT_EQ(display.scrolls(), 0);
  screen.WriteField("y");
  EXPECT_EQ(display.RowText(23), std::string(80, 'x'));
  EXPECT_EQ(display.RowText(24), "y");
  EXPECT_EQ(display.RowText(1), "row 2");
}

TEST_F(Screen, ALineEndOnRow25ScrollsTheWindowAndGoesToRow24) {
  FillRows(3);
  screen.WriteBottomRow("bottom");
  screen.PlaceCursor({25, 10});
  screen.EndLine();
  EXPECT_EQ(display.RowText(1), "row 2");
  EXPECT_EQ(display.RowText(25), "bottom");
  EXPECT_EQ(screen.Cursor(), (CursorPosition{24, 1}));
}

// The window follows the display's height: all rows but the last.
TEST(ScreenHeight, TheWindowIsAllRowsButTheLast) {
  CellMemoryDisplay display(30, 80);
  MemoryOutput output;
  ScreenWriter screen(display, output, false);
  EXPECT_EQ(screen.WindowBottom(), 29);
  screen.PlaceCursor({29, 1});
  screen.WriteText("last");
  screen.EndLine();
  EXPECT_EQ(display.RowText(28), "last");
  EXPECT_EQ(screen.Cursor(), (CursorPosition{29, 1}));
}

TEST_F(Screen, ClearScreenBlanksEveryRowOnTheDisplayAlsoWhenRedirected) {
  for (bool redirected : {false, true}) {
    display.PutCells(3, 5, "old");
    display.PutCells(25, 1, "keys");
    ScreenWriter writer(display, output, redirected);
    writer.ClearScreen();
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(display.Row(row), std::string(80, ' ')) << "row " << row;
      EXPECT_EQ(display.Attribute(row, 1), kTextAttribute);
    }
    EXPECT_EQ(display.Cursor(), (CursorPosition{1, 1}));
    EXPECT_EQ(writer.Cursor(), (CursorPosition{1, 1}));
  }
  EXPECT_TRUE(output.bytes().empty());
}

TEST_F(Screen, EveryCellIsWrittenWithAttribute07) {
  screen.WriteText(std::string(80, 'x'));
  screen.PutGlyphs("\x01\x02");
  screen.WriteBottomRow("keys");
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(display.Attribute(1, column), kTextAttribute);
    EXPECT_EQ(display.Attribute(25, column), kTextAttribute);
  }
}

// Redirected: nothing is broken at the right edge; the column counted over what was written
// since the last line end decides the fit rule.
TEST(RedirectedScreen, CountsTheColumnOverWhatWasWritten) {
  CellMemoryDisplay display;
  MemoryOutput output;
  ScreenWriter screen(display, output, true);
  screen.WriteText(std::string(70, 'a'));
  screen.WriteField(std::string(20, 'b'));  // no fit rule, no break at column 80
  EXPECT_EQ(screen.Cursor().column, 91);
  screen.WriteText("c");  // no room left: a line end first
  screen.WriteText(std::string(78, 'd'));
  screen.WriteText("e");  // exactly fills to column 80
  screen.WriteText("f");
  screen.EndLine();
  EXPECT_EQ(output.bytes(), std::string(70, 'a') + std::string(20, 'b') + "\r\nc" +
                                std::string(78, 'd') + "e\r\nf\r\n");
}

// The editor's echo on a stream: the glyphs of the editing are not written, the finished reply
// once, in the place the column count gives it; the bottom row and the cursor shape stay off it.
TEST(RedirectedScreen, WritesTheFinishedReplyOnceAndNoEditing) {
  CellMemoryDisplay display;
  MemoryOutput output;
  ScreenWriter screen(display, output, true);
  screen.WriteText("Name:");
  screen.WriteText("? ");
  const CursorPosition start = screen.Cursor();
  EXPECT_EQ(start.column, 8);
  screen.PutGlyphs("ab\x01");
  screen.PlaceCursor({1, 8});
  screen.PutGlyphs(" ");
  screen.WriteBottomRow("1       2");
  screen.SetCursorShape(CursorShape::kHalfBlock);
  screen.WriteReplyEcho("ab\x01");
  screen.EndLine();
  EXPECT_EQ(output.bytes(), "Name:? ab\x01\r\n");
}

TEST_F(Screen, TheReplyEchoIsNothingOnTheScreen) {
  screen.WriteText("Q? ");
  screen.WriteReplyEcho("abc");
  screen.Flush();
  EXPECT_EQ(display.Row(1), "Q? " + std::string(77, ' '));
  EXPECT_TRUE(output.bytes().empty());
}

// Every byte is a glyph, the control bytes included, with the deferred wrap; the window scrolls
// when glyphs run past its last row.
TEST_F(Screen, GlyphsPlaceEveryByteAndWrap) {
  const std::string controls("\x00\x07\x08\x0A\x0D\x1B\x7F\xFF", 8);
  screen.PutGlyphs(controls);
  EXPECT_EQ(display.Row(1).substr(0, controls.size()), controls);
  EXPECT_EQ(screen.Cursor(), (CursorPosition{1, 9}));
  EXPECT_EQ(display.beeps(), 0);

  screen.PlaceCursor({24, 79});
  screen.PutGlyphs("xy");
  EXPECT_EQ(screen.Cursor(), (CursorPosition{24, 81}));
  EXPECT_EQ(display.scrolls(), 0);
  screen.PutGlyphs("z");
  EXPECT_EQ(display.scrolls(), 1);
  EXPECT_EQ(display.RowText(23), std::string(78, ' ') + "xy");
  EXPECT_EQ(display.RowText(24), "z");
  EXPECT_EQ(screen.Cursor(), (CursorPosition{24, 2}));
}

TEST_F(Screen, TheBottomRowIsAWholeRowAndTheCursorStays) {
  screen.WriteText("abc");
  screen.WriteBottomRow(std::string(80, 'k'));
  screen.WriteBottomRow("1");
  EXPECT_EQ(display.Row(25), "1" + std::string(79, ' '));
  EXPECT_EQ(screen.Cursor(), (CursorPosition{1, 4}));
  EXPECT_EQ(display.Cursor(), (CursorPosition{1, 4}));
}

TEST_F(Screen, CursorShapeAndPlacementReachTheDisplay) {
  screen.SetCursorShape(CursorShape::kHalfBlock);
  EXPECT_EQ(display.Shape(), CursorShape::kHalfBlock);
  screen.SetCursorShape(CursorShape::kUnderline);
  EXPECT_EQ(display.Shape(), CursorShape::kUnderline);
  screen.PlaceCursor({5, 81});
  EXPECT_EQ(display.Cursor(), (CursorPosition{5, 81}));
  EXPECT_EQ(screen.Cursor(), (CursorPosition{5, 81}));
}

// Output around the writer (the failure report's teletype output) moved the display's cursor;
// the writer goes on from there.
TEST_F(Screen, TakesTheDisplaysCursorAfterDirectConsoleOutput) {
  screen.WriteText("reply");
  display.WriteTeletype("*Break*\r\n");
  screen.SyncCursorFromDisplay();
  screen.WriteText("next");
  EXPECT_EQ(display.RowText(1), "reply*Break*");
  EXPECT_EQ(display.RowText(2), "next");
}

}  // namespace
}  // namespace veltrano
