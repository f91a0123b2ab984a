// SPDX-License-Identifier: GPL-3.0-or-later
// The status line on a terminal: rewritten in place, left standing at its end, one column short
// of the terminal's width.
#include "platform/terminal/terminal_status_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/pseudo_terminal.h"

namespace veltrano {
namespace {

// Checks which bytes a status line sends to a terminal and which width it takes from the
// terminal's size. The line writes to the slave end of a pseudo-terminal, and the test reads those
// bytes back from the master end through this helper. The helper makes one read of at most 256
// bytes, and a failed or empty read gives an empty string.
std::string ReadWritten(int master) {
  char buffer[256];
  const ssize_t n = ::read(master, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

TEST(TerminalStatusLineTest, EachLineReplacesTheOneBeforeAndTheLastIsLeftStanding) {
  PseudoTerminal terminal;
  if (!terminal.Open()) GTEST_SKIP() << "no pseudo-terminal";
  termios modes{};
  ASSERT_EQ(::tcgetattr(terminal.slave, &modes), 0);
  // With output processing left on, the terminal could turn the newline from End into CR LF, and
  // the last comparison would fail.
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the bytes as written
  ASSERT_EQ(::tcsetattr(terminal.slave, TCSANOW, &modes), 0);
  TerminalStatusLine line(terminal.slave);
  line.Show("recording 0:00:01");
  EXPECT_EQ(ReadWritten(terminal.master), "\rrecording 0:00:01\x1b[K");
  line.End();
  EXPECT_EQ(ReadWritten(terminal.master), "\n");
}

TEST(TerminalStatusLineTest, OneColumnShortOfTheTerminalOrTheDefault) {
  struct Case {
    unsigned short columns;
    std::size_t width;
  };
  // 100 columns give 99 and 2 give 1, but 1 would leave a width of zero, so it takes the default,
  // as does a terminal reporting 0.
  for (const Case& c :
       {Case{100, 99}, Case{2, 1}, Case{1, kDefaultStatusWidth}, Case{0, kDefaultStatusWidth}}) {
    PseudoTerminal terminal;
    if (!terminal.Open()) GTEST_SKIP() << "no pseudo-terminal";
    winsize size{};
    size.ws_row = c.columns == 0 ? 0 : 25;
    size.ws_col = c.columns;
    ASSERT_EQ(::ioctl(terminal.slave, TIOCSWINSZ, &size), 0);
    EXPECT_EQ(TerminalStatusLine(terminal.slave).width(), c.width) << c.columns;
  }
}

}  // namespace
}  // namespace veltrano
