// SPDX-License-Identifier: GPL-3.0-or-later
// The ScreenWriter: the one way the system puts text on the screen. 80 columns, a cursor whose
// column may stand at 81 after a character in column 80 (the deferred wrap), a fit rule that moves
// a text to the next row when it does not fit on the rest of this one, and line ends that scroll
// the window of all rows but the last. With standard output redirected every character goes to it
// instead, a line end is CR LF and the column is counted over what was written since the last one.
// Which of the two it is, is chosen once, when the writer is made: its ScreenSink.
#pragma once

#include <memory>
#include <string_view>

#include "apps/monitor/console/screen_sink.h"
#include "apps/monitor/failure/run_ending.h"
#include "platform/terminal/display.h"
#include "platform/terminal/standard_output.h"

namespace veltrano {

class ScreenWriter final : public EndingScreen {
 public:
  ScreenWriter(Display& display, StandardOutput& output, bool output_redirected);
  // Writes what is still gathered for a redirected standard output.
  ~ScreenWriter() = default;
  ScreenWriter(const ScreenWriter&) = delete;
  ScreenWriter& operator=(const ScreenWriter&) = delete;

  // Blanks the window and the bottom row on the display (also when output is redirected) and puts
  // the cursor in row 1, column 1.
  void ClearScreen();
  // Writes a text at the cursor under the fit rule.
  void WriteText(std::string_view text);
  // Writes a text at the cursor without the fit rule.
  void WriteField(std::string_view text);
  // The cursor goes to column 1 of the next row, scrolling the window on its last row.
  void EndLine();

  // For the reply editor. Bytes placed as glyphs at the cursor with the deferred wrap, control
  // bytes included (on redirected output they are not written: the editor writes its finished
  // reply once with WriteReplyEcho).
  void PutGlyphs(std::string_view bytes);
  // The column may be 81 (the deferred wrap). On redirected output the column read is the counted
  // one (1 + the characters written since the last line end), and placing the cursor writes
  // nothing.
  void PlaceCursor(CursorPosition position);
  CursorPosition Cursor() const;
  // The hardware cursor's shape, on the display (a stream has none).
  void SetCursorShape(CursorShape shape);
  // Writes a whole row of characters on the bottom row, outside the window; the cursor stays. It
  // goes to the display, never to a redirected standard output.
  void WriteBottomRow(std::string_view row);
  // On redirected output: the finished reply as its screen row shows it, written once.
  void WriteReplyEcho(std::string_view reply);

  // Brings the terminal up to date, or sends the gathered bytes to the redirected standard output,
  // in one write. EndLine does it by itself; the callers do it before waiting for a key and
  // before writing around the writer (direct console output).
  void Flush() override;
  // Takes the display's cursor as its own after the direct console output moved it.
  void SyncCursorFromDisplay() override;

  bool redirected() const { return redirected_; }
  // The last row of the scrolling window (24 on a 25-row screen).
  int WindowBottom() const;

 private:
  Display& display_;
  bool redirected_;
  std::unique_ptr<ScreenSink> sink_;
};

}  // namespace veltrano
