// SPDX-License-Identifier: GPL-3.0-or-later
// The display's cell memory: the character and attribute of every cell of the screen, and the
// cursor, in memory. It is no test double: the terminal display keeps its cells here and draws
// them on the terminal, and with standard output redirected it is the whole display (the screen
// is kept, nothing shows it). Tests read the screen from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/display.h"

namespace veltrano {

class CellMemoryDisplay : public Display {
 public:
  explicit CellMemoryDisplay(int rows = kTextRows, int columns = kTextColumns);
  int Rows() const override { return rows_; }
  int Columns() const override { return columns_; }
  void PutCells(int row, int column, std::string_view bytes) override;
  void ScrollUp(int top, int bottom) override;
  void ClearRows(int top, int bottom) override;
  void SetCursor(CursorPosition position) override { cursor_ = position; }
  CursorPosition Cursor() const override { return cursor_; }
  void SetCursorShape(CursorShape shape) override { shape_ = shape; }
  void Beep() override { ++beeps_; }
  void Flush() override { ++flushes_; }

  // The byte of one cell.
  std::uint8_t Cell(int row, int column) const { return cells_[Index(row, column)]; }
  // The bytes of a row, all its columns.
  std::string Row(int row) const;
  // The bytes of a row without the blanks at its end.
  std::string RowText(int row) const;
  std::uint8_t Attribute(int row, int column) const;
  CursorShape Shape() const { return shape_; }
  int beeps() const { return beeps_; }
  int flushes() const { return flushes_; }
  int scrolls() const { return scrolls_; }

 private:
  std::size_t Index(int row, int column) const;

  int rows_;
  int columns_;
  std::vector<std::uint8_t> cells_;
  std::vector<std::uint8_t> attributes_;
  CursorPosition cursor_;
  CursorShape shape_ = CursorShape::kUnderline;
  int beeps_ = 0;
  int flushes_ = 0;
  int scrolls_ = 0;
};

}  // namespace veltrano
