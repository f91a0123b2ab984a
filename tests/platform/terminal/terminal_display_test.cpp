// SPDX-License-Identifier: GPL-3.0-or-later
// The display on a VT terminal, read back from the other end of a socket pair (each write() is
// one message there, so the writes can be counted) through a small VT model that knows exactly
// the sequences the display may send: whatever the display does, the terminal shows display
// memory, and a change record costs one write.
#include "platform/terminal/terminal_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "apps/monitor/console/screen_writer.h"
#include "doubles/memory_output.h"
#include "systems/code_table.h"
#include "platform/terminal/cell_memory_display.h"
#include "platform/terminal/standard_output.h"
#include "text/cp866.h"

namespace veltrano {
namespace {

constexpr int kColumns = 80;

// A VT terminal as far as this display uses one: autowrap with the pending wrap after the last
// column, a scrolling region, CUP, ED, EL, DECSC/DECRC, DECSCUSR, DECTCEM, SGR 0, CR, LF, BS, BEL.
// Any other byte or sequence fails the test.
class VtModel {
 public:
  explicit VtModel(int rows) : rows_(rows), bottom_(rows), cells_(Size(rows), U' ') {}

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = Step(bytes, i);
  }

  // A row as UTF-8, all 80 columns.
  std::string Row(int row) const {
    std::string out;
    for (int column = 1; column <= kColumns; ++column) AppendUtf8(At(row, column), out);
    return out;
  }
  CursorPosition Cursor() const { return {row_, column_}; }
  int beeps() const { return beeps_; }
  int shape() const { return shape_; }
  int top() const { return top_; }
  int bottom() const { return bottom_; }

 private:
  static std::size_t Size(int rows) { return static_cast<std::size_t>(rows * kColumns); }
  char32_t& At(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  }
  char32_t At(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  }

  std::size_t Step(std::string_view bytes, std::size_t i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    switch (byte) {
      case '\r':
        column_ = 1;
        pending_ = false;
        return i + 1;
      case '\n':
        pending_ = false;
        LineFeed();
        return i + 1;
      case '\b':
        pending_ = false;
        if (column_ > 1) --column_;
        return i + 1;
      case '\a':
        ++beeps_;
        return i + 1;
      case 0x1B:
        return Escape(bytes, i + 1);
      default:
        break;
    }
    if (byte < 0x20) {
      ADD_FAILURE() << "control byte " << int{byte} << " sent";
      return i + 1;
    }
    // One UTF-8 character.
    std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < bytes.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    Print(code);
    return i + length;
  }

  void Print(char32_t code) {
    if (pending_) {
      column_ = 1;
      LineFeed();
      pending_ = false;
    }
    At(row_, column_) = code;
    if (column_ == kColumns) {
      pending_ = true;
    } else {
      ++column_;
    }
  }

  void LineFeed() {
    if (row_ == bottom_) {
      for (int row = top_; row < bottom_; ++row) {
        for (int column = 1; column <= kColumns; ++column) At(row, column) = At(row + 1, column);
      }
      for (int column = 1; column <= kColumns; ++column) At(bottom_, column) = U' ';
    } else if (row_ < rows_) {
      ++row_;
    }
  }

  std::size_t Escape(std::string_view bytes, std::size_t i) {
    if (i >= bytes.size()) {
      ADD_FAILURE() << "ESC at the end of a write";
      return i;
    }
    if (bytes[i] == '7') {
      saved_ = {row_, column_};
      saved_pending_ = pending_;
      return i + 1;
    }
    if (bytes[i] == '8') {
      row_ = saved_.row;
      column_ = saved_.column;
      pending_ = saved_pending_;
      return i + 1;
    }
    if (bytes[i] != '[') {
      ADD_FAILURE() << "ESC " << bytes[i] << " sent";
      return i + 1;
    }
    std::size_t end = i + 1;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    if (end >= bytes.size()) {
      ADD_FAILURE() << "unfinished control sequence";
      return end;
    }
    Control(std::string(bytes.substr(i + 1, end - i - 1)), bytes[end]);
    return end + 1;
  }

  static std::vector<int> Numbers(const std::string& parameters) {
    std::vector<int> numbers;
    std::size_t at = 0;
    while (at <= parameters.size() && !parameters.empty()) {
      std::size_t next = parameters.find(';', at);
      if (next == std::string::npos) next = parameters.size();
      numbers.push_back(next == at ? 0 : std::stoi(parameters.substr(at, next - at)));
      at = next + 1;
    }
    return numbers;
  }

  void Control(const std::string& parameters, char final_byte) {
    if (parameters == "?25" && final_byte == 'h') return;  // cursor visible
    if (!parameters.empty() && parameters.back() == ' ' && final_byte == 'q') {
      shape_ = std::stoi(parameters);
      EXPECT_TRUE(shape_ == 0 || shape_ == 2 || shape_ == 4) << "cursor shape " << shape_;
      return;
    }
    ASSERT_EQ(parameters.find_first_not_of("0123456789;"), std::string::npos)
        << "CSI " << parameters << final_byte << " sent";
    const std::vector<int> n = Numbers(parameters);
    auto param = [&](std::size_t k, int fallback) {
      return k < n.size() && n[k] != 0 ? n[k] : fallback;
    };
    switch (final_byte) {
      case 'H':
        row_ = std::clamp(param(0, 1), 1, rows_);
        column_ = std::clamp(param(1, 1), 1, kColumns);
        pending_ = false;
        break;
      case 'J': {
        const int mode = param(0, 0);
        ASSERT_TRUE(mode == 0 || mode == 2) << "ED " << mode;
        for (int row = 1; row <= rows_; ++row) {
          for (int column = 1; column <= kColumns; ++column) {
            if (mode == 2 || row > row_ || (row == row_ && column >= column_)) {
              At(row, column) = U' ';
            }
          }
        }
        break;
      }
      case 'K':
        ASSERT_EQ(param(0, 0), 0) << "EL";
        for (int column = column_; column <= kColumns; ++column) At(row_, column) = U' ';
        break;
      case 'r':
        top_ = param(0, 1);
        bottom_ = param(1, rows_);
        row_ = column_ = 1;
        pending_ = false;
        break;
      case 'm':
        EXPECT_EQ(param(0, 0), 0) << "SGR";
        break;
      default:
        ADD_FAILURE() << "CSI " << parameters << final_byte << " sent";
    }
  }

  int rows_;
  int top_ = 1;
  int bottom_;
  std::vector<char32_t> cells_;
  int row_ = 1;
  int column_ = 1;
  bool pending_ = false;
  CursorPosition saved_{1, 1};
  bool saved_pending_ = false;
  int beeps_ = 0;
  int shape_ = -1;
};

// The display writes into one end of a socket pair; every write() arrives as one message.
class TerminalDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds_), 0);
    ASSERT_EQ(::fcntl(fds_[0], F_SETFL, O_NONBLOCK), 0);
  }
  void TearDown() override {
    display_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void Open(int rows = 25) {
    display_ = std::make_unique<TerminalDisplay>(fds_[1], rows);
    vt_ = std::make_unique<VtModel>(rows);
  }
  // The writes that arrived since the last call, each fed into the VT model.
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    char buffer[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fds_[0], buffer, sizeof buffer);
      if (n <= 0) break;
      writes.emplace_back(buffer, static_cast<std::size_t>(n));
      vt_->Feed(writes.back());
      all_.append(writes.back());
    }
    return writes;
  }
  std::string Joined() {
    std::string joined;
    for (const std::string& write : Writes()) joined += write;
    return joined;
  }
  // The terminal shows display memory, and its cursor stands on the display's cursor.
  void ExpectTerminalShowsMemory(const std::string& where) {
    Writes();
    const CellMemoryDisplay& memory = display_->memory();
    for (int row = 1; row <= memory.Rows(); ++row) {
      ASSERT_EQ(vt_->Row(row), Cp866ToUtf8(memory.Row(row))) << where << ", row " << row;
    }
    CursorPosition expected = memory.Cursor();
    expected.column = std::min(expected.column, kColumns);
    ASSERT_EQ(vt_->Cursor(), expected) << where;
  }

  int fds_[2] = {-1, -1};
  std::unique_ptr<TerminalDisplay> display_;
  std::unique_ptr<VtModel> vt_;
  std::string all_;  // everything the display sent
  MemoryOutput output_;
};

TEST_F(TerminalDisplayTest, StartsWithTheWindowAsScrollingRegionAndClearsWithEd) {
  Open();
  ScreenWriter screen(*display_, output_, false);
  screen.ClearScreen();
  screen.Flush();
  // Default rendition, the region of rows 1 to 24 (which homes the cursor), the erase.
  EXPECT_EQ(Writes(), std::vector<std::string>{"\x1b[m\x1b[1;24r\x1b[2J"});
  EXPECT_EQ(vt_->top(), 1);
  EXPECT_EQ(vt_->bottom(), 24);
}

TEST_F(TerminalDisplayTest, TheWindowFollowsTheTerminalsHeight) {
  Open(40);
  display_->Flush();
  EXPECT_EQ(Joined(), "\x1b[m\x1b[1;39r");
}

// Every change record is one write, the text of the record and its line end and nothing more,
// also once the window scrolls with every record; the screen never leaves the normal screen.
TEST_F(TerminalDisplayTest, ARecordIsOneWriteOfItsOwnBytes) {
  Open();
  ScreenWriter screen(*display_, output_, false);
  screen.ClearScreen();
  screen.Flush();
  Writes();
  const CodeTable table = LoadCodeTable(1);
  for (int record = 0; record < 40; ++record) {
    const std::string_view line = table[static_cast<std::size_t>(record % 16)];
    screen.WriteText("09:15:03");
    screen.WriteField("    0.50000");
    screen.WriteText(line);
    screen.EndLine();
    const std::vector<std::string> writes = Writes();
    ASSERT_EQ(writes.size(), 1u) << "record " << record;
    EXPECT_EQ(writes[0], "09:15:03    0.50000" + Cp866ToUtf8(line) + "\r\n") << "record " << record;
  }
  ExpectTerminalShowsMemory("after 40 records");

  // The 65-character line moves whole: still one write.
  const std::string_view long_line = LoadCodeTable(3)[2];
  screen.WriteText("09:15:04");
  screen.WriteField("    1.00000");
  screen.WriteText(long_line);
  screen.EndLine();
  EXPECT_EQ(Writes(),
            std::vector<std::string>{"09:15:04    1.00000\r\n" + std::string(long_line) + "\r\n"});
  ExpectTerminalShowsMemory("after the long line");
  EXPECT_EQ(all_.find("\x1b[?1049"), std::string::npos);
  EXPECT_EQ(all_.find("\x1b[?47"), std::string::npos);
  EXPECT_EQ(all_.find("\x1b[?1047"), std::string::npos);
}

TEST_F(TerminalDisplayTest, ShapesTheCursorWithDecscusrOnlyWhenItChanges) {
  Open();
  display_->Flush();
  Writes();
  display_->SetCursorShape(CursorShape::kHalfBlock);
  display_->SetCursorShape(CursorShape::kHalfBlock);
  display_->Flush();
  EXPECT_EQ(Joined(), "\x1b[2 q");
  display_->SetCursorShape(CursorShape::kUnderline);
  display_->Flush();
  EXPECT_EQ(Joined(), "\x1b[4 q");
  display_->Flush();
  EXPECT_TRUE(Writes().empty());  // nothing gathered: no write at all
}

TEST_F(TerminalDisplayTest, ShowsEveryByteAsItsGlyph) {
  Open();
  display_->ClearRows(1, 25);
  display_->PutCells(1, 1, std::string("\x00\x01\x07\x0D\x1B\x7F\x80\xFF", 8));
  display_->Flush();
  EXPECT_EQ(Joined(), "\x1b[m\x1b[1;24r\x1b[2J \u263A\u2022\u266A\u2190\u2302\u0410\u00A0\r");
}

TEST_F(TerminalDisplayTest, TeletypeSendsTheBeepAndWrapsAtTheEdge) {
  Open();
  display_->ClearRows(1, 25);
  display_->SetCursor({24, 78});
  display_->WriteTeletype("abc\a\r\nx\b");
  display_->Flush();
  EXPECT_EQ(display_->memory().beeps(), 1);
  EXPECT_EQ(display_->memory().RowText(22), std::string(77, ' ') + "abc");
  EXPECT_EQ(display_->memory().RowText(23), "");
  EXPECT_EQ(display_->memory().RowText(24), "x");
  EXPECT_EQ(display_->Cursor(), (CursorPosition{24, 1}));
  ExpectTerminalShowsMemory("after teletype output");
  EXPECT_EQ(vt_->beeps(), 1);
}

// Cells that already show the bytes are not sent again: blanks over the blank bottom row cost
// nothing.
TEST_F(TerminalDisplayTest, SendsNothingForCellsThatAlreadyShow) {
  Open();
  ScreenWriter screen(*display_, output_, false);
  screen.ClearScreen();
  screen.Flush();
  Writes();
  screen.WriteBottomRow("");
  screen.Flush();
  EXPECT_TRUE(Writes().empty());
}

// At the end the scrolling region and the cursor shape are put back; the cursor stays on the row
// below the last line and the screen is left as it is.
TEST_F(TerminalDisplayTest, PutsTheTerminalBackAtTheEndAndLeavesTheScreen) {
  Open();
  {
    ScreenWriter screen(*display_, output_, false);
    screen.ClearScreen();
    screen.WriteText("closing line");
    screen.EndLine();
  }
  display_->SetCursorShape(CursorShape::kHalfBlock);
  display_.reset();
  const std::string sent = Joined();
  const std::string reset =
      "\x1b"
      "7\x1b[r\x1b"
      "8\x1b[0 q\x1b[?25h";
  ASSERT_GE(sent.size(), reset.size());
  EXPECT_EQ(sent.substr(sent.size() - reset.size()), reset);
  EXPECT_EQ(vt_->Row(1).substr(0, 12), "closing line");
  EXPECT_EQ(vt_->Cursor(), (CursorPosition{2, 1}));
  EXPECT_EQ(vt_->top(), 1);
  EXPECT_EQ(vt_->bottom(), 25);
  EXPECT_EQ(vt_->shape(), 0);
}

// A terminal that went away: the writes fail and are dropped, the display goes on.
TEST(TerminalDisplayGone, IgnoresAFailedWrite) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ::close(master);
  {
    TerminalDisplay display(slave, 25);
    display.ClearRows(1, 25);
    display.PutCells(1, 1, "text");
    display.Flush();
    EXPECT_EQ(display.memory().RowText(1), "text");
  }
  ::close(slave);
}

// Whatever the screen writer, the editor and the direct console output do, the terminal ends up
// showing display memory with its cursor on the display's cursor.
TEST_F(TerminalDisplayTest, TheTerminalAlwaysShowsDisplayMemory) {
  Open();
  ScreenWriter screen(*display_, output_, false);
  screen.ClearScreen();
  std::mt19937 random(866);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution(low, high)(random); };
  auto bytes = [&](int length, int low) {
    std::string text;
    for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(pick(low, 255)));
    return text;
  };
  for (int step = 0; step < 3000; ++step) {
    const int action = pick(0, 11);
    switch (action) {
      case 0:
      case 1:
        screen.WriteText(bytes(pick(0, 90), 0x20));
        break;
      case 2:
        screen.WriteField(bytes(pick(1, 13), 0x20));
        break;
      case 3:
      case 4:
        screen.EndLine();
        break;
      case 5:
        screen.PutGlyphs(bytes(pick(1, 100), 0));
        break;
      case 6:
        screen.PlaceCursor({pick(1, 25), pick(1, 81)});
        break;
      case 7:
        screen.WriteBottomRow(pick(0, 1) ? std::string() : bytes(pick(1, 80), 0x20));
        break;
      case 8:
        screen.SetCursorShape(pick(0, 1) ? CursorShape::kHalfBlock : CursorShape::kUnderline);
        break;
      case 9: {
        screen.Flush();
        const char* const kTeletype[] = {"\r\n", "\a", "\b", "*Break*", "\r\nDisk full\r\n"};
        display_->WriteTeletype(kTeletype[pick(0, 4)]);
        screen.SyncCursorFromDisplay();
        break;
      }
      case 10:
        if (pick(0, 1)) {
          display_->ScrollUp(pick(1, 12), pick(13, 25));
        } else {
          display_->ClearRows(pick(1, 12), pick(13, 25));
        }
        break;
      case 11:
        screen.ClearScreen();
        break;
    }
    screen.Flush();
    ExpectTerminalShowsMemory("step " + std::to_string(step) + ", action " +
                              std::to_string(action));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace veltrano
