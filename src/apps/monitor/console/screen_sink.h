// SPDX-License-Identifier: GPL-3.0-or-later
// Where the screen's texts go, chosen once when the ScreenWriter is made: the terminal screen
// (cells on the display, with the cursor, the deferred wrap and the scroll of the window) or the
// redirected standard output (a byte stream with CR LF line ends and a counted column). The
// ScreenWriter keeps what both share (the fit rule, the clear, the bottom row, the cursor shape)
// and hands the rest to its sink.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/terminal/display.h"
#include "platform/terminal/standard_output.h"

namespace veltrano {

inline constexpr int kScreenColumns = kTextColumns;

// The last row of the scrolling window: every row but the bottom one (24 on a 25-row screen).
inline int ScrollingWindowBottom(const Display& display) { return std::max(display.Rows() - 1, 1); }

class ScreenSink {
 public:
  virtual ~ScreenSink() = default;

  // The cursor in row 1, column 1, after the display was cleared.
  virtual void Home() = 0;
  // A text at the cursor (not empty), without the fit rule.
  virtual void WriteField(std::string_view text) = 0;
  // The line end that the fit rule puts before a text that does not fit.
  virtual void BreakLine() = 0;
  // The line end of EndLine.
  virtual void EndLine() = 0;
  // The reply editor's glyphs at the cursor (not empty); a stream takes none.
  virtual void PutGlyphs(std::string_view bytes) = 0;
  // The finished reply, once; the screen has shown it while it was typed.
  virtual void WriteReplyEcho(std::string_view reply) = 0;
  // A position already within the screen (the column may be 81).
  virtual void PlaceCursor(CursorPosition position) = 0;
  virtual CursorPosition Cursor() const = 0;
  virtual void Flush() = 0;
  virtual void SyncCursorFromDisplay() = 0;
};

// The terminal screen: every text placed on the display as cells.
class DisplayScreenSink final : public ScreenSink {
 public:
  explicit DisplayScreenSink(Display& display);

  void Home() override;
  void WriteField(std::string_view text) override;
  void BreakLine() override;
  void EndLine() override;
  void PutGlyphs(std::string_view bytes) override;
  void WriteReplyEcho(std::string_view reply) override;
  void PlaceCursor(CursorPosition position) override;
  CursorPosition Cursor() const override;
  void Flush() override;
  void SyncCursorFromDisplay() override;

 private:
  void Place(std::string_view bytes);
  void LineEnd();

  Display& display_;
  CursorPosition cursor_;
};

// The redirected standard output: the texts as bytes, gathered until Flush (or the end of the
// writer), the column counted over what was written since the last line end. The display's
// cursor never moves for it.
class StreamScreenSink final : public ScreenSink {
 public:
  explicit StreamScreenSink(StandardOutput& output);
  // Writes what is still gathered.
  ~StreamScreenSink() override;
  StreamScreenSink(const StreamScreenSink&) = delete;
  StreamScreenSink& operator=(const StreamScreenSink&) = delete;

  void Home() override;
  void WriteField(std::string_view text) override;
  void BreakLine() override;
  void EndLine() override;
  void PutGlyphs(std::string_view bytes) override;
  void WriteReplyEcho(std::string_view reply) override;
  void PlaceCursor(CursorPosition position) override;
  CursorPosition Cursor() const override;
  void Flush() override;
  void SyncCursorFromDisplay() override;

 private:
  void LineEnd();

  StandardOutput& output_;
  int row_ = 1;                     // as last placed; a stream has no rows of its own
  int written_since_line_end_ = 0;  // the column count
  std::string pending_;             // not yet written
};

}  // namespace veltrano
