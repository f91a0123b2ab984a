// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/display.h"

namespace veltrano {

// Turns a byte stream into cell writes and cursor moves, using the display's own virtual
// operations and keeping no state besides its cursor. Line feeds and wraps share one path, which
// scrolls only the rows above the last one.
void Display::TeletypeLineFeed() {
  const CursorPosition cursor = Cursor();
  // With 25 rows the window is rows 1 to 24, so row 25 never scrolls; a line feed from there
  // scrolls and lands on row 24.
  const int window_bottom = Rows() - 1;
  if (cursor.row < window_bottom) {
    SetCursor({cursor.row + 1, cursor.column});
  } else {
    ScrollUp(1, window_bottom);
    SetCursor({window_bottom, cursor.column});
  }
}

void Display::WriteTeletype(std::string_view bytes) {
  for (char byte : bytes) {
    CursorPosition cursor = Cursor();
    switch (byte) {
      case kCarriageReturn:
        SetCursor({cursor.row, 1});
        break;
      case kLineFeed:
        TeletypeLineFeed();
        break;
      case kBell:
        Beep();
        break;
      case kBackspace:
        if (cursor.column > 1) SetCursor({cursor.row, cursor.column - 1});
        break;
      default:
        // A cursor left beyond the last column (the deferred wrap) goes on to the next row first.
        if (cursor.column > Columns()) {
          SetCursor({cursor.row, 1});
          TeletypeLineFeed();
          // The line feed moved the cursor, so the copy is stale.
          cursor = Cursor();
        }
        PutCells(cursor.row, cursor.column, std::string_view(&byte, 1));
        if (cursor.column + 1 > Columns()) {
          SetCursor({cursor.row, 1});
          TeletypeLineFeed();
        } else {
          SetCursor({cursor.row, cursor.column + 1});
        }
        break;
    }
  }
}

}  // namespace veltrano
