// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/monitor/console/screen_sink.h"

#include "text/line_end.h"

namespace veltrano {

DisplayScreenSink::DisplayScreenSink(Display& display)
    : display_(display), cursor_(display.Cursor()) {}

void DisplayScreenSink::Home() { cursor_ = {1, 1}; }

void DisplayScreenSink::WriteField(std::string_view text) {
  Place(text);
  display_.SetCursor(cursor_);
}

void DisplayScreenSink::BreakLine() { LineEnd(); }

void DisplayScreenSink::EndLine() {
  LineEnd();
  display_.SetCursor(cursor_);
}

void DisplayScreenSink::PutGlyphs(std::string_view bytes) {
  Place(bytes);
  display_.SetCursor(cursor_);
}

// The screen showed the reply as it was typed.
void DisplayScreenSink::WriteReplyEcho(std::string_view) {}

void DisplayScreenSink::PlaceCursor(CursorPosition position) {
  cursor_ = position;
  display_.SetCursor(cursor_);
}

CursorPosition DisplayScreenSink::Cursor() const { return cursor_; }

void DisplayScreenSink::Flush() { display_.Flush(); }

void DisplayScreenSink::SyncCursorFromDisplay() { cursor_ = display_.Cursor(); }

// Places bytes at the cursor. A column beyond the last one first takes the cursor to the next
// row, as a line end does; each piece that fits on its row goes to the display at once.
void DisplayScreenSink::Place(std::string_view bytes) {
  while (!bytes.empty()) {
    if (cursor_.column > kScreenColumns) LineEnd();
    const std::size_t room = static_cast<std::size_t>(kScreenColumns - cursor_.column + 1);
    const std::size_t piece = std::min(room, bytes.size());
    display_.PutCells(cursor_.row, cursor_.column, bytes.substr(0, piece));
    cursor_.column += static_cast<int>(piece);
    bytes.remove_prefix(piece);
  }
}

// Column 1 of the next row. On the window's last row the window scrolls instead; from the
// bottom row, outside the window, the window scrolls and the cursor goes to its last row.
void DisplayScreenSink::LineEnd() {
  const int bottom = ScrollingWindowBottom(display_);
  if (cursor_.row >= bottom) {
    display_.ScrollUp(1, bottom);
    cursor_.row = bottom;
  } else {
    ++cursor_.row;
  }
  cursor_.column = 1;
}

StreamScreenSink::StreamScreenSink(StandardOutput& output) : output_(output) {}

StreamScreenSink::~StreamScreenSink() {
  if (!pending_.empty()) output_.Write(pending_);
}

void StreamScreenSink::Home() {
  row_ = 1;
  written_since_line_end_ = 0;
}

void StreamScreenSink::WriteField(std::string_view text) {
  pending_.append(text);
  written_since_line_end_ += static_cast<int>(text.size());
}

void StreamScreenSink::BreakLine() { LineEnd(); }

void StreamScreenSink::EndLine() { LineEnd(); }

// A stream cannot show the editing, only its outcome (WriteReplyEcho).
void StreamScreenSink::PutGlyphs(std::string_view) {}

// The reply as its screen row shows it, once, where the question left the column.
void StreamScreenSink::WriteReplyEcho(std::string_view reply) { WriteField(reply); }

// Writes nothing: the column stays the counted one.
void StreamScreenSink::PlaceCursor(CursorPosition position) { row_ = position.row; }

CursorPosition StreamScreenSink::Cursor() const { return {row_, written_since_line_end_ + 1}; }

void StreamScreenSink::Flush() {
  if (pending_.empty()) return;
  output_.Write(pending_);  // a failed write is ignored by the output itself
  pending_.clear();
}

// The direct console output went to the stream and the display's cursor did not move; the
// counted column is the writer's own.
void StreamScreenSink::SyncCursorFromDisplay() {}

void StreamScreenSink::LineEnd() {
  pending_.append(kLineEnd);
  written_since_line_end_ = 0;
}

}  // namespace veltrano
