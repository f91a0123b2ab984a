// SPDX-License-Identifier: GPL-3.0-or-later
// The text display: a grid of character cells, each a code page 866 byte shown as its glyph with
// attribute 0x07, a hardware cursor with two shapes, and the video service's window scroll and
// clear. Rows and columns count from 1. The ScreenWriter is its only ordinary user; the direct
// console output (failure report, break text, beep) reaches it as teletype output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrano {

inline constexpr std::uint8_t kTextAttribute = 0x07;  // light grey on black

// The control bytes that teletype output acts on (and a terminal too).
inline constexpr char kCarriageReturn = '\r';
inline constexpr char kLineFeed = '\n';
inline constexpr char kBell = '\a';
inline constexpr char kBackspace = '\b';

// The text mode of the usual display: 80 columns by 25 rows. A narrower terminal refuses the
// start; a terminal that does not tell its height gets 25 rows.
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

enum class CursorShape : std::uint8_t { kUnderline, kHalfBlock };

struct CursorPosition {
  int row = 1;
  int column = 1;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

class Display {
 public:
  virtual ~Display() = default;
  virtual int Rows() const = 0;
  virtual int Columns() const = 0;
  // Places bytes as glyphs from (row, column) onwards on that row; every byte, 0x00 to 0xFF, is
  // a glyph with no control meaning. The bytes must fit on the row.
  virtual void PutCells(int row, int column, std::string_view bytes) = 0;
  // Scrolls rows top to bottom up by one row; the new bottom row is blank.
  virtual void ScrollUp(int top, int bottom) = 0;
  // Blanks rows top to bottom.
  virtual void ClearRows(int top, int bottom) = 0;
  // The column may be one beyond the last (the deferred wrap after a character in the last
  // column): the cursor is shown in the last column, and teletype output goes to the next row
  // before its next character.
  virtual void SetCursor(CursorPosition position) = 0;
  virtual CursorPosition Cursor() const = 0;
  virtual void SetCursorShape(CursorShape shape) = 0;
  // Teletype output at the cursor, as the console driver writes it: CR to column 1, LF one row
  // down (scrolling the window at its bottom), BEL beeps, BS one column back; any other byte is
  // placed as its glyph and the cursor moves on, to the next row after the last column.
  // The same on every display: it works through PutCells, ScrollUp, SetCursor and Beep.
  void WriteTeletype(std::string_view bytes);
  // Sounds the bell.
  virtual void Beep() = 0;
  // Sends what the display has gathered for the terminal, in one write.
  virtual void Flush() = 0;

 private:
  // One row down; on the window's last row the window scrolls instead.
  void TeletypeLineFeed();
};

}  // namespace veltrano
