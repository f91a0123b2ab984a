// SPDX-License-Identifier: GPL-3.0-or-later
// The display drawn on a VT terminal. Display memory is kept here as a grid of cells; every
// change to it is turned into the few VT sequences that bring the terminal to the same picture,
// gathered, and sent in one write() on Flush(). The width is always 80 columns; the window is
// all rows but the last and scrolls through the terminal's scrolling region. The terminal's
// scrolling region and cursor shape are put back at the end, and the screen is left as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/cell_memory_display.h"
#include "platform/terminal/display.h"

namespace veltrano {

class TerminalDisplay : public Display {
 public:
  // fd: the terminal's output; rows: the terminal's height (25 on the usual screen; at least 2
  // are used: the window and the bottom row).
  TerminalDisplay(int fd, int rows);
  // Sends what is gathered, then puts the scrolling region and the cursor shape back; the cursor
  // stays where the screen left it.
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  int Rows() const override { return memory_.Rows(); }
  int Columns() const override { return memory_.Columns(); }
  void PutCells(int row, int column, std::string_view bytes) override;
  void ScrollUp(int top, int bottom) override;
  void ClearRows(int top, int bottom) override;
  void SetCursor(CursorPosition position) override { memory_.SetCursor(position); }
  CursorPosition Cursor() const override { return memory_.Cursor(); }
  void SetCursorShape(CursorShape shape) override;
  void Beep() override;
  void Flush() override;
  // After the terminal was someone else's (the process was stopped and continued): the
  // scrolling region and cursor shape set again, the whole screen drawn from display memory,
  // the cursor where it was. Whatever was written meanwhile is gone.
  void Redraw();

  // Display memory: what the terminal shows once the gathered output is sent.
  const CellMemoryDisplay& memory() const { return memory_; }

 private:
  int WindowBottom() const { return Rows() - 1; }
  void AppendSetUp();
  // Takes the terminal's cursor to a cell (column 81: the last column, as after a character
  // there) by the shortest sequence.
  void MoveTo(CursorPosition target);
  void AppendGlyphs(std::string_view bytes);
  void AppendNumber(int value);
  void RepaintRow(int row);
  void WriteOut();

  int fd_;
  CellMemoryDisplay memory_;
  // Where the terminal's own cursor stands once the gathered output is sent.
  CursorPosition terminal_cursor_;
  std::optional<CursorShape> terminal_shape_;
  // False until the first clear of the whole screen: before it the terminal shows what was there
  // when the run began, so no cell may be taken as already shown.
  bool memory_shown_ = false;
  std::string out_;
};

}  // namespace veltrano
