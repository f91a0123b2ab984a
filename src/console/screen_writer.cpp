// Placeholder; the screen writer work replaces it.
#include "console/screen_writer.h"

namespace veltrano {

ScreenWriter::ScreenWriter(Display& display, StandardOutput& output, bool output_redirected)
    : display_(display), output_(output), redirected_(output_redirected) {}
void ScreenWriter::ClearScreen() {}
void ScreenWriter::WriteText(std::string_view text) { WriteField(text); }
void ScreenWriter::WriteField(std::string_view text) { output_.Write(text); }
void ScreenWriter::EndLine() { output_.Write("\r\n"); }
void ScreenWriter::PutGlyphs(std::string_view bytes) { output_.Write(bytes); }
void ScreenWriter::PlaceCursor(CursorPosition position) { cursor_ = position; }
CursorPosition ScreenWriter::Cursor() const { return cursor_; }
void ScreenWriter::SetCursorShape(CursorShape shape) { display_.SetCursorShape(shape); }
void ScreenWriter::WriteBottomRow(std::string_view) {}
void ScreenWriter::WriteReplyEcho(std::string_view reply) { output_.Write(reply); }
void ScreenWriter::Flush() {}
void ScreenWriter::SyncCursorFromDisplay() {}
int ScreenWriter::WindowBottom() const { return display_.Rows() - 1; }

}  // namespace veltrano
