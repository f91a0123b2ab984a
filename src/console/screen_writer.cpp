// The screen model: the cursor (its column may stand at 81, the deferred wrap), the fit rule and
// the line end with its scroll of the window, carried out on the display; or, with standard
// output redirected, the same texts as a byte stream with CR LF line ends and a counted column.
#include "console/screen_writer.h"

#include <algorithm>

#include "platform/text/line_end.h"

namespace veltrano {
namespace {

constexpr char kBlank = ' ';

}  // namespace

ScreenWriter::ScreenWriter(Display& display, StandardOutput& output, bool output_redirected)
    : display_(display), output_(output), redirected_(output_redirected) {
  if (!redirected_) cursor_ = display_.Cursor();
}

// Redirected bytes still gathered are written; the terminal's display sends what it holds at its
// own end.
ScreenWriter::~ScreenWriter() {
  if (!pending_.empty()) output_.Write(pending_);
}

int ScreenWriter::WindowBottom() const { return std::max(display_.Rows() - 1, 1); }

void ScreenWriter::ClearScreen() {
  // The window and the bottom row together: one clear of the whole display, every cell a blank
  // with attribute 0x07. It goes to the display also when standard output is redirected, and
  // nothing of it to standard output.
  display_.ClearRows(1, display_.Rows());
  cursor_ = {1, 1};
  display_.SetCursor(cursor_);
  written_since_line_end_ = 0;
}

void ScreenWriter::WriteText(std::string_view text) {
  if (text.empty()) return;  // an empty text always fits
  const int column = Cursor().column;
  const int room = kScreenColumns - (column - 1);
  if (column != 1 && static_cast<int>(text.size()) > room) {
    if (redirected_) {
      StreamLineEnd();
    } else {
      LineEnd();
    }
  }
  WriteField(text);
}

void ScreenWriter::WriteField(std::string_view text) {
  if (text.empty()) return;
  if (redirected_) {
    pending_.append(text);
    written_since_line_end_ += static_cast<int>(text.size());
    return;
  }
  Place(text);
  display_.SetCursor(cursor_);
}

void ScreenWriter::EndLine() {
  if (redirected_) {
    StreamLineEnd();
  } else {
    LineEnd();
    display_.SetCursor(cursor_);
  }
  // A finished line is what the operator watches: it reaches the terminal now, in one write.
  Flush();
}

void ScreenWriter::PutGlyphs(std::string_view bytes) {
  if (redirected_ || bytes.empty()) return;
  Place(bytes);
  display_.SetCursor(cursor_);
}

void ScreenWriter::PlaceCursor(CursorPosition position) {
  position.row = std::clamp(position.row, 1, display_.Rows());
  position.column = std::clamp(position.column, 1, kScreenColumns + 1);
  cursor_ = position;
  if (!redirected_) display_.SetCursor(cursor_);
}

CursorPosition ScreenWriter::Cursor() const {
  if (redirected_) return {cursor_.row, written_since_line_end_ + 1};
  return cursor_;
}

void ScreenWriter::SetCursorShape(CursorShape shape) { display_.SetCursorShape(shape); }

void ScreenWriter::WriteBottomRow(std::string_view row) {
  // A whole row: what the text leaves of the 80 columns is blank. PutCells does not move the
  // cursor, so the cursor stays where it was.
  std::string cells(row.substr(0, static_cast<std::size_t>(kScreenColumns)));
  cells.resize(static_cast<std::size_t>(kScreenColumns), kBlank);
  display_.PutCells(display_.Rows(), 1, cells);
}

void ScreenWriter::WriteReplyEcho(std::string_view reply) {
  // A stream cannot show the editing, only its outcome: the reply as its screen row shows it,
  // once, where the question left the column.
  if (!redirected_) return;
  pending_.append(reply);
  written_since_line_end_ += static_cast<int>(reply.size());
}

void ScreenWriter::Flush() {
  if (redirected_) {
    if (pending_.empty()) return;
    output_.Write(pending_);  // a failed write is ignored by the output itself
    pending_.clear();
    return;
  }
  display_.Flush();
}

void ScreenWriter::SyncCursorFromDisplay() {
  // On redirected output the direct console output went to the stream and the display's cursor
  // did not move; the counted column is the writer's own.
  if (redirected_) return;
  cursor_ = display_.Cursor();
}

// Places bytes at the cursor. A column beyond the last one first takes the cursor to the next
// row, as a line end does; each piece that fits on its row goes to the display at once.
void ScreenWriter::Place(std::string_view bytes) {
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
void ScreenWriter::LineEnd() {
  const int bottom = WindowBottom();
  if (cursor_.row >= bottom) {
    display_.ScrollUp(1, bottom);
    cursor_.row = bottom;
  } else {
    ++cursor_.row;
  }
  cursor_.column = 1;
}

void ScreenWriter::StreamLineEnd() {
  pending_.append(kLineEnd);
  written_since_line_end_ = 0;
}

}  // namespace veltrano
