// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cassert>
#include <cstddef>

#include "platform/terminal/cell_memory_display.h"

namespace veltrano {

// Keeps the screen as two parallel arrays, characters and attributes, stored row after row and
// sized once at construction. Writes, scrolls and clears turn screen positions into offsets
// through Index and change the same range in both arrays, so a cell and its attribute stay paired.
// None of them moves the cursor; the caller does that.
CellMemoryDisplay::CellMemoryDisplay(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      cells_(static_cast<std::size_t>(rows * columns), ' '),
      attributes_(static_cast<std::size_t>(rows * columns), kTextAttribute) {}

std::size_t CellMemoryDisplay::Index(int row, int column) const {
  assert(row >= 1 && row <= rows_ && column >= 1 && column <= columns_);
  // With 80 columns, row 2 column 1 is offset 80, and row 25 column 80 is 1999, the last of 2000.
  return static_cast<std::size_t>((row - 1) * columns_ + (column - 1));
}

void CellMemoryDisplay::PutCells(int row, int column, std::string_view bytes) {
  assert(column - 1 + static_cast<int>(bytes.size()) <= columns_);
  // Returning before Index lets an empty write sit one column past the last, which Index would
  // assert on.
  if (bytes.empty()) return;
  const auto at = static_cast<std::ptrdiff_t>(Index(row, column));
  const auto length = static_cast<std::ptrdiff_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), cells_.begin() + at);
  std::fill(attributes_.begin() + at, attributes_.begin() + at + length, kTextAttribute);
}

void CellMemoryDisplay::ScrollUp(int top, int bottom) {
  ++scrolls_;
  // Rows lie one after the other: the rows below the top move up by one row in one piece.
  if (top < bottom) {
    const auto from = static_cast<std::ptrdiff_t>(Index(top + 1, 1));
    // One past the last cell of bottom; Index(bottom + 1, 1) would assert on the screen's last
    // row.
    const auto to = static_cast<std::ptrdiff_t>(Index(bottom, columns_)) + 1;
    const auto into = static_cast<std::ptrdiff_t>(Index(top, 1));
    // The ranges overlap, which std::copy allows because the destination starts before the source.
    std::copy(cells_.begin() + from, cells_.begin() + to, cells_.begin() + into);
    std::copy(attributes_.begin() + from, attributes_.begin() + to, attributes_.begin() + into);
  }
  // When top equals bottom nothing was copied, and this clear is the whole scroll.
  ClearRows(bottom, bottom);
}

void CellMemoryDisplay::ClearRows(int top, int bottom) {
  if (top > bottom) return;
  const auto from = static_cast<std::ptrdiff_t>(Index(top, 1));
  const auto to = static_cast<std::ptrdiff_t>(Index(bottom, columns_)) + 1;
  std::fill(cells_.begin() + from, cells_.begin() + to, ' ');
  std::fill(attributes_.begin() + from, attributes_.begin() + to, kTextAttribute);
}

std::string CellMemoryDisplay::Row(int row) const {
  std::string out;
  for (int column = 1; column <= columns_; ++column) {
    out.push_back(static_cast<char>(cells_[Index(row, column)]));
  }
  return out;
}

std::string CellMemoryDisplay::RowText(int row) const {
  std::string out = Row(row);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::uint8_t CellMemoryDisplay::Attribute(int row, int column) const {
  return attributes_[Index(row, column)];
}

}  // namespace veltrano
