// SPDX-License-Identifier: GPL-3.0-or-later
// The screen model: the fit rule, the clear, the bottom row and the cursor shape here; the
// cursor, the line end and the placing of texts in the sink chosen at the start, the terminal
// screen or the redirected standard output.
#include "apps/monitor/console/screen_writer.h"

#include <algorithm>
#include <string>

namespace veltrano {
namespace {

constexpr char kBlank = ' ';

std::unique_ptr<ScreenSink> MakeSink(Display& display, StandardOutput& output,
                                     bool output_redirected) {
  if (output_redirected) return std::make_unique<StreamScreenSink>(output);
  return std::make_unique<DisplayScreenSink>(display);
}

}  // namespace

ScreenWriter::ScreenWriter(Display& display, StandardOutput& output, bool output_redirected)
    : display_(display),
      redirected_(output_redirected),
      sink_(MakeSink(display, output, output_redirected)) {}

int ScreenWriter::WindowBottom() const { return ScrollingWindowBottom(display_); }

void ScreenWriter::ClearScreen() {
  // The window and the bottom row together: one clear of the whole display, every cell a blank
  // with attribute 0x07. It goes to the display also when standard output is redirected, and
  // nothing of it to standard output.
  display_.ClearRows(1, display_.Rows());
  display_.SetCursor({1, 1});
  sink_->Home();
}

void ScreenWriter::WriteText(std::string_view text) {
  if (text.empty()) return;  // an empty text always fits
  const int column = Cursor().column;
  const int room = kScreenColumns - (column - 1);
  if (column != 1 && static_cast<int>(text.size()) > room) sink_->BreakLine();
  WriteField(text);
}

void ScreenWriter::WriteField(std::string_view text) {
  if (text.empty()) return;
  sink_->WriteField(text);
}

void ScreenWriter::EndLine() {
  sink_->EndLine();
  // A finished line is what the operator watches: it reaches the terminal now, in one write.
  Flush();
}

void ScreenWriter::PutGlyphs(std::string_view bytes) {
  if (bytes.empty()) return;
  sink_->PutGlyphs(bytes);
}

void ScreenWriter::PlaceCursor(CursorPosition position) {
  position.row = std::clamp(position.row, 1, display_.Rows());
  position.column = std::clamp(position.column, 1, kScreenColumns + 1);
  sink_->PlaceCursor(position);
}

CursorPosition ScreenWriter::Cursor() const { return sink_->Cursor(); }

void ScreenWriter::SetCursorShape(CursorShape shape) { display_.SetCursorShape(shape); }

void ScreenWriter::WriteBottomRow(std::string_view row) {
  // A whole row: what the text leaves of the 80 columns is blank. PutCells does not move the
  // cursor, so the cursor stays where it was.
  std::string cells(row.substr(0, static_cast<std::size_t>(kScreenColumns)));
  cells.resize(static_cast<std::size_t>(kScreenColumns), kBlank);
  display_.PutCells(display_.Rows(), 1, cells);
}

void ScreenWriter::WriteReplyEcho(std::string_view reply) { sink_->WriteReplyEcho(reply); }

void ScreenWriter::Flush() { sink_->Flush(); }

void ScreenWriter::SyncCursorFromDisplay() { sink_->SyncCursorFromDisplay(); }

}  // namespace veltrano
