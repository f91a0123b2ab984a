// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/terminal.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/terminal/pseudo_terminal.h"

namespace veltrano {
namespace {

// Checks the change to raw mode, first on a bare termios value, then on a pseudo-terminal whose
// modes are read back and compared with those saved in SetUp. The fixture swaps standard output
// for a pipe, so a test can see when the reset sequence is written and that a second restore
// writes nothing. TearDown leaves raw mode before it gives standard output back.
TEST(RawModesTest, TurnOffEchoLineEditingSignalsAndFlowControlOnly) {
  termios modes{};
  modes.c_iflag = ICRNL | IXON | IXOFF | BRKINT | IUTF8;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_lflag = ECHO | ECHOE | ICANON | ISIG | IEXTEN;
  modes.c_cflag = CS7 | PARENB | CREAD;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 5;
  MakeRawModes(modes);
  EXPECT_EQ(modes.c_iflag, static_cast<tcflag_t>(IUTF8));          // CR stays CR, no XON/XOFF
  EXPECT_EQ(modes.c_oflag, static_cast<tcflag_t>(OPOST | ONLCR));  // output as it was
  EXPECT_EQ(modes.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(modes.c_cflag, static_cast<tcflag_t>(CS8 | CREAD));
  EXPECT_EQ(modes.c_cc[VMIN], 0);
  EXPECT_EQ(modes.c_cc[VTIME], 0);
}

// Standard output goes to a pipe for the test, so the reset sequence can be read.
class TerminalModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!terminal_.Open()) GTEST_SKIP() << "no pseudo-terminals";
    // The test holds the write end open, so a read of the empty pipe would block forever without
    // O_NONBLOCK; with it, the loop in Written ends.
    ASSERT_EQ(::pipe2(output_, O_CLOEXEC | O_NONBLOCK), 0);
    saved_stdout_ = ::dup(STDOUT_FILENO);
    ::dup2(output_[1], STDOUT_FILENO);
    ASSERT_EQ(::tcgetattr(terminal_.slave, &original_), 0);
  }
  // Runs after a skipped SetUp too, where saved_stdout_ is still -1 and there is nothing to put
  // back. Raw mode is ended while standard output is still the pipe, so a reset sequence left by a
  // failed test does not reach the real output.
  void TearDown() override {
    DisableRawMode();
    SetTerminalResetSequence("");
    if (saved_stdout_ >= 0) {
      ::dup2(saved_stdout_, STDOUT_FILENO);
      ::close(saved_stdout_);
      ::close(output_[0]);
      ::close(output_[1]);
    }
  }
  // Takes the bytes out of the pipe, so each call returns just what was written since the call
  // before.
  std::string Written() {
    std::string bytes;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(output_[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    return bytes;
  }
  termios Modes() {
    termios modes{};
    ::tcgetattr(terminal_.slave, &modes);
    return modes;
  }
  // Compares the four flag words and the two read-control entries; speeds and the other control
  // characters are not looked at.
  static bool Same(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
  }

  PseudoTerminal terminal_;
  int output_[2] = {-1, -1};
  int saved_stdout_ = -1;
  termios original_{};
};

TEST_F(TerminalModesTest, RawModeOnAndOffPutsTheModesBackAfterTheResetSequenceOnce) {
  SetTerminalResetSequence("\x1b[r\x1b[?25h");
  ASSERT_TRUE(EnableRawMode(terminal_.slave));
  termios raw = Modes();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(raw.c_iflag & IXON, 0u);
  EXPECT_EQ(Written(), "");

  DisableRawMode();
  EXPECT_TRUE(Same(Modes(), original_));
  EXPECT_EQ(Written(), "\x1b[r\x1b[?25h");
  DisableRawMode();  // as at exit, after the normal end: nothing more
  EXPECT_EQ(Written(), "");
  EXPECT_TRUE(Same(Modes(), original_));
}

TEST_F(TerminalModesTest, TheSignalPathRestoresAsWell) {
  ASSERT_TRUE(EnableRawMode(terminal_.slave));
  SetTerminalResetSequence("\x1b[r");
  RestoreTerminalFromSignal();
  EXPECT_TRUE(Same(Modes(), original_));
  EXPECT_EQ(Written(), "\x1b[r");
}

TEST_F(TerminalModesTest, ANonTerminalIsLeftAlone) {
  // The read end of a pipe has no terminal modes, so enabling must fail and leave nothing to
  // restore.
  EXPECT_FALSE(EnableRawMode(output_[0]));
  SetTerminalResetSequence("\x1b[r");
  DisableRawMode();  // only the reset sequence
  EXPECT_EQ(Written(), "\x1b[r");
}

TEST_F(TerminalModesTest, SizeIsTheTerminalsOwnWhenItHasOne) {
  // A new pseudo-terminal reports 0 rows and 0 columns, which counts as having no size.
  EXPECT_FALSE(QueryTerminalSize(terminal_.slave).has_value());  // never given a size
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  // Both ends share one window size, so setting it on the master is seen through the slave.
  ASSERT_EQ(::ioctl(terminal_.master, TIOCSWINSZ, &size), 0);
  std::optional<TerminalSize> got = QueryTerminalSize(terminal_.slave);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->rows, 25);
  EXPECT_EQ(got->columns, 80);
  EXPECT_FALSE(QueryTerminalSize(output_[0]).has_value());
}

}  // namespace
}  // namespace veltrano
