// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/process/attention.h"
#include "platform/process/system_calls.h"

namespace veltrano {
namespace {

// Everything a restore needs lies in static storage, so that the fatal-signal path reads it
// without allocating. The flags are set last when saving and cleared first when restoring.
char g_reset_sequence[kMaxResetSequence];
std::size_t g_reset_length = 0;
volatile std::sig_atomic_t g_reset_pending = 0;

termios g_saved_modes{};
termios g_raw_modes{};
int g_saved_fd = -1;
int g_saved_status_flags = 0;
volatile std::sig_atomic_t g_modes_saved = 0;

bool g_restore_registered = false;

// Async-signal-safe.
void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe.
void WriteResetSequence() {
  if (!g_reset_pending) return;
  g_reset_pending = 0;
  WriteAll(STDOUT_FILENO, g_reset_sequence, g_reset_length);
}

void RestoreAtExit() { DisableRawMode(); }

}  // namespace

void MakeRawModes(termios& modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  // A read returns at once with what has arrived, nothing when nothing has.
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 0;
}

bool IsRaw(const termios& modes) {
  termios raw = modes;
  MakeRawModes(raw);
  return raw.c_iflag == modes.c_iflag && raw.c_lflag == modes.c_lflag &&
         raw.c_cflag == modes.c_cflag && raw.c_cc[VMIN] == modes.c_cc[VMIN] &&
         raw.c_cc[VTIME] == modes.c_cc[VTIME];
}

bool EnableRawMode(int fd) {
  termios modes{};
  if (RetryInterrupted([&] { return ::tcgetattr(fd, &modes); }) != 0) return false;
  if (g_modes_saved) DisableRawMode();
  g_saved_modes = modes;
  g_saved_fd = fd;
  g_saved_status_flags = ::fcntl(fd, F_GETFL);
  g_modes_saved = 1;
  if (!g_restore_registered) {
    g_restore_registered = true;
    std::atexit(RestoreAtExit);
  }
  MakeRawModes(modes);
  g_raw_modes = modes;
  if (RetryInterrupted([&] { return ::tcsetattr(fd, TCSADRAIN, &modes); }) != 0) return false;
  // tcsetattr succeeds when it made any of the changes: the modes are read back to be sure.
  termios now{};
  if (RetryInterrupted([&] { return ::tcgetattr(fd, &now); }) != 0) return false;
  if (!IsRaw(now)) {
    errno = EINVAL;
    return false;
  }
  return true;
}

void DisableRawMode() {
  WriteResetSequence();
  if (!g_modes_saved) return;
  g_modes_saved = 0;
  if (g_saved_status_flags >= 0) ::fcntl(g_saved_fd, F_SETFL, g_saved_status_flags);
  // Input typed at the run and not taken by it is not handed to the shell. The flush waits for
  // the output to drain, and a signal may cut that short: then it is asked again.
  RetryInterrupted([] { return ::tcsetattr(g_saved_fd, TCSAFLUSH, &g_saved_modes); });
}

void SetTerminalResetSequence(std::string_view sequence) {
  g_reset_pending = 0;
  g_reset_length = sequence.size() < kMaxResetSequence ? sequence.size() : kMaxResetSequence;
  if (g_reset_length > 0) std::memcpy(g_reset_sequence, sequence.data(), g_reset_length);
  g_reset_pending = g_reset_length > 0 ? 1 : 0;
}

void RestoreTerminalFromSignal() {
  int saved_errno = errno;
  WriteResetSequence();
  if (g_modes_saved) {
    g_modes_saved = 0;
    if (g_saved_status_flags >= 0) ::fcntl(g_saved_fd, F_SETFL, g_saved_status_flags);
    RetryInterrupted([] { return ::tcsetattr(g_saved_fd, TCSANOW, &g_saved_modes); });
  }
  errno = saved_errno;
}

void StopTerminalFromSignal() {
  const int saved_errno = errno;
  if (g_reset_pending) WriteAll(STDOUT_FILENO, g_reset_sequence, g_reset_length);
  if (g_modes_saved) {
    RetryInterrupted([] { return ::tcsetattr(g_saved_fd, TCSADRAIN, &g_saved_modes); });
  }
  errno = saved_errno;
}

void ContinueTerminalFromSignal() {
  const int saved_errno = errno;
  if (g_modes_saved) {
    RetryInterrupted([] { return ::tcsetattr(g_saved_fd, TCSADRAIN, &g_raw_modes); });
  }
  g_redraw_requested = 1;
  RaiseAttentionFromSignal();
  errno = saved_errno;
}

std::optional<TerminalSize> QueryTerminalSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_row, size.ws_col};
}

}  // namespace veltrano
