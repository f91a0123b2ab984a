// SPDX-License-Identifier: GPL-3.0-or-later
// The display on a VT terminal (xterm, the Linux console, libvterm and their kin).
//
// Every sequence this display sends, and what it does:
//
//   ESC [ m          SGR 0: default rendition. Sent once at start; attribute 0x07 (light grey on
//                    black) is shown in the terminal's own default colours.
//   ESC [ 1 ; N r    DECSTBM: scrolling region rows 1 to N, N = rows - 1 (ESC [ 1 ; 24 r on 25
//                    rows): the window. Sent once at start; it homes the cursor.
//   ESC [ 2 J        ED 2: erases the whole screen (the clear at the start of a run).
//   ESC [ J          ED 0: erases from the cursor to the end of the screen (rows cleared down to
//                    the bottom row).
//   ESC [ K          EL 0: erases from the cursor to the end of its row (a row cleared, or the
//                    blank end of a row drawn anew).
//   ESC [ r ; c H    CUP: cursor to row r, column c; ESC [ r H for column 1, ESC [ H for row 1,
//                    column 1.
//   CR               column 1 of the cursor's row.
//   CR LF            column 1 of the next row; on the window's last row the window scrolls up by
//                    one row instead and its new last row is blank (the scroll of rows 1 to N).
//   BS               one column back (teletype backspace).
//   BEL              the beep.
//   ESC [ 4 SP q     DECSCUSR 4: steady underline, the thin underline cursor of overwrite mode
//                    (SP is the blank, 0x20, that makes the sequence DECSCUSR).
//   ESC [ 2 SP q     DECSCUSR 2: steady block, for the half-height block of insert mode (a VT
//                    terminal has no half-height cursor; the block is the shape it tells apart).
//   glyphs           each code page 866 byte as the UTF-8 of its glyph, control bytes included.
//
// At the end, normal or fatal (the reset sequence is registered with the terminal layer, which
// writes it on every restore):
//
//   ESC 7            DECSC: saves the cursor position.
//   ESC [ r          DECSTBM without parameters: the scrolling region is the whole screen again
//                    (this homes the cursor, hence the save and restore around it).
//   ESC 8            DECRC: the cursor back where it was, below the last line written.
//   ESC [ 0 SP q     DECSCUSR 0: the terminal's default cursor shape.
//   ESC [ ? 25 h     DECTCEM: cursor visible.
//
// Nothing else is sent: no alternate screen, no colours, no mode changes. The screen is left as
// it is at the end.
//
// Output is gathered and sent in one write() on Flush(). The ScreenWriter flushes at the end of
// every line end (so one change record costs the capture one write to the terminal) and before
// every wait for a key; the direct console output (beep, break text, failure report) flushes
// after its bytes.
#include "platform/terminal/terminal_display.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/terminal/terminal.h"
#include "text/cp866.h"

namespace veltrano {
namespace {

constexpr int kTerminalColumns = kTextColumns;  // whatever the terminal's own width
constexpr int kMinimumRows = 2;                 // the window and the bottom row

constexpr std::string_view kDefaultRendition = "\x1b[m";
constexpr std::string_view kControlSequenceIntroducer = "\x1b[";
constexpr char kSetScrollingRegionFinal = 'r';
constexpr char kCursorPositionFinal = 'H';
constexpr char kParameterSeparator = ';';
constexpr std::string_view kEraseScreen = "\x1b[2J";
constexpr std::string_view kEraseToEndOfScreen = "\x1b[J";
constexpr std::string_view kEraseToEndOfRow = "\x1b[K";
constexpr std::string_view kCursorHome = "\x1b[H";
constexpr std::string_view kNextRow = "\r\n";
constexpr std::string_view kUnderlineCursor = "\x1b[4 q";
constexpr std::string_view kBlockCursor = "\x1b[2 q";
constexpr std::string_view kResetSequence =
    "\x1b"
    "7"
    "\x1b[r"
    "\x1b"
    "8"
    "\x1b[0 q"
    "\x1b[?25h";

// The UTF-8 of every byte's glyph, worked out once. Every glyph of the table lies in the Basic
// Multilingual Plane: three bytes at most.
constexpr std::size_t kLongestGlyph = 3;
struct Utf8Glyph {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;
};

std::array<Utf8Glyph, 256> MakeGlyphTable() {
  std::array<Utf8Glyph, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    std::string utf8;
    AppendUtf8(Cp866Glyph(static_cast<std::uint8_t>(byte)), utf8);
    Utf8Glyph& glyph = table[static_cast<std::size_t>(byte)];
    assert(utf8.size() <= kLongestGlyph);
    std::copy(utf8.begin(), utf8.end(), glyph.bytes.begin());
    glyph.length = static_cast<std::uint8_t>(utf8.size());
  }
  return table;
}

const std::array<Utf8Glyph, 256> kUtf8Glyphs = MakeGlyphTable();

}  // namespace

TerminalDisplay::TerminalDisplay(int fd, int rows)
    : fd_(fd), memory_(std::max(rows, kMinimumRows), kTerminalColumns) {
  SetTerminalResetSequence(kResetSequence);
  out_.reserve(static_cast<std::size_t>(Rows() * kTerminalColumns) * kLongestGlyph);
  AppendSetUp();
}

// The default rendition and the window's scrolling region.
void TerminalDisplay::AppendSetUp() {
  out_.append(kDefaultRendition);
  out_.append(kControlSequenceIntroducer);
  AppendNumber(1);
  out_.push_back(kParameterSeparator);
  AppendNumber(WindowBottom());
  out_.push_back(kSetScrollingRegionFinal);
  terminal_cursor_ = {1, 1};  // where setting the region put it
}

void TerminalDisplay::Redraw() {
  out_.clear();  // display memory holds it all
  AppendSetUp();
  out_.append(kEraseScreen);
  for (int row = 1; row <= Rows(); ++row) RepaintRow(row);
  memory_shown_ = true;
  if (terminal_shape_) {
    terminal_shape_.reset();  // the terminal's default again since the stop
    SetCursorShape(memory_.Shape());
  }
  Flush();
}

TerminalDisplay::~TerminalDisplay() {
  MoveTo(memory_.Cursor());
  out_.append(kResetSequence);
  WriteOut();
  // Put back already: the terminal layer need not send it a second time.
  SetTerminalResetSequence({});
}

void TerminalDisplay::PutCells(int row, int column, std::string_view bytes) {
  assert(row >= 1 && row <= Rows() && column >= 1);
  assert(column - 1 + static_cast<int>(bytes.size()) <= kTerminalColumns);
  if (bytes.empty()) return;
  const CursorPosition start{row, column};
  std::size_t skip = 0;
  // Cells that already show these bytes need not be sent again, unless the terminal's cursor
  // stands at the start anyway (sending them then costs less than moving over them).
  if (memory_shown_ && terminal_cursor_ != start) {
    while (skip < bytes.size() && memory_.Cell(row, column + static_cast<int>(skip)) ==
                                      static_cast<std::uint8_t>(bytes[skip])) {
      ++skip;
    }
    if (skip == bytes.size()) return;
  }
  memory_.PutCells(row, column, bytes);
  MoveTo({row, column + static_cast<int>(skip)});
  AppendGlyphs(bytes.substr(skip));
  terminal_cursor_.column = column + static_cast<int>(bytes.size());
}

void TerminalDisplay::ScrollUp(int top, int bottom) {
  memory_.ScrollUp(top, bottom);
  if (top == 1 && bottom == WindowBottom()) {
    // The window is the terminal's scrolling region: a line feed on its last row scrolls it.
    if (terminal_cursor_.row != bottom) MoveTo({bottom, 1});
    out_.append(kNextRow);
    terminal_cursor_ = {bottom, 1};
    return;
  }
  for (int row = top; row <= bottom; ++row) RepaintRow(row);
}

void TerminalDisplay::ClearRows(int top, int bottom) {
  memory_.ClearRows(top, bottom);
  if (top == 1 && bottom == Rows()) {
    out_.append(kEraseScreen);
    memory_shown_ = true;
  } else if (bottom == Rows()) {
    MoveTo({top, 1});
    out_.append(kEraseToEndOfScreen);
  } else {
    for (int row = top; row <= bottom; ++row) {
      MoveTo({row, 1});
      out_.append(kEraseToEndOfRow);
    }
  }
}

void TerminalDisplay::SetCursorShape(CursorShape shape) {
  memory_.SetCursorShape(shape);
  if (terminal_shape_ == shape) return;
  out_.append(shape == CursorShape::kUnderline ? kUnderlineCursor : kBlockCursor);
  terminal_shape_ = shape;
}

void TerminalDisplay::Beep() {
  memory_.Beep();  // counted in display memory too
  out_.push_back(kBell);
}

void TerminalDisplay::Flush() {
  MoveTo(memory_.Cursor());
  WriteOut();
}

void TerminalDisplay::MoveTo(CursorPosition target) {
  target.row = std::clamp(target.row, 1, Rows());
  target.column = std::clamp(target.column, 1, kTerminalColumns + 1);
  const CursorPosition from = terminal_cursor_;
  if (target == from) return;
  if (target.column == 1 && target.row == from.row) {
    out_.push_back(kCarriageReturn);
  } else if (target.column == 1 && target.row == from.row + 1 && from.row < WindowBottom()) {
    out_.append(kNextRow);  // above the window's last row: no scroll
  } else if (target.row == from.row && target.column == from.column - 1 &&
             from.column <= kTerminalColumns) {
    out_.push_back(kBackspace);
  } else if (target.row == 1 && target.column == 1) {
    out_.append(kCursorHome);
  } else {
    out_.append(kControlSequenceIntroducer);
    AppendNumber(target.row);
    const int column = std::min(target.column, kTerminalColumns);
    if (column != 1) {
      out_.push_back(kParameterSeparator);
      AppendNumber(column);
    }
    out_.push_back(kCursorPositionFinal);
  }
  terminal_cursor_ = target;
}

void TerminalDisplay::AppendGlyphs(std::string_view bytes) {
  // Room for the longest glyphs first, then each glyph's four table bytes copied and the end
  // moved on by its length: no growth check per byte.
  const std::size_t at = out_.size();
  out_.resize(at + bytes.size() * kLongestGlyph + 1);
  char* end = out_.data() + at;
  for (char byte : bytes) {
    const Utf8Glyph& glyph = kUtf8Glyphs[static_cast<std::uint8_t>(byte)];
    std::memcpy(end, glyph.bytes.data(), glyph.bytes.size());
    end += glyph.length;
  }
  out_.resize(static_cast<std::size_t>(end - out_.data()));
}

void TerminalDisplay::AppendNumber(int value) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (length > 0) out_.push_back(digits[--length]);
}

// A row sent anew from display memory: its text up to the last non-blank cell, the rest erased.
void TerminalDisplay::RepaintRow(int row) {
  int length = kTerminalColumns;
  while (length > 0 && memory_.Cell(row, length) == ' ') --length;
  MoveTo({row, 1});
  AppendGlyphs(std::string_view(memory_.Row(row)).substr(0, static_cast<std::size_t>(length)));
  terminal_cursor_.column = 1 + length;
  if (length < kTerminalColumns) out_.append(kEraseToEndOfRow);
}

// One row down; on the window's last row, or below the window, the window scrolls and the cursor
// stands on its last row.
// Everything gathered, in one write when the terminal takes it whole. A terminal that is gone
// (the write fails) loses the output; the run goes on.
void TerminalDisplay::WriteOut() {
  std::string_view rest = out_;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd_, POLLOUT, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    break;
  }
  out_.clear();
}

}  // namespace veltrano
