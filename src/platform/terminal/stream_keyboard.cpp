// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/stream_keyboard.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/attention.h"

namespace veltrano {

StreamKeyboard::StreamKeyboard(int fd) : fd_(fd) {
  struct stat about {};
  if (fd_ >= 0 && ::fstat(fd_, &about) == 0) {
    always_there_ = S_ISREG(about.st_mode) || S_ISBLK(about.st_mode);
  }
  if (always_there_) {
    KeepAttentionRaised();
  } else {
    attention_.emplace(fd_);
  }
}

bool StreamKeyboard::CheckWaiting() {
  if (always_there_ || ended_ || g_termination_requested) {
    KeepAttentionRaised();
    return true;
  }
  // Cleared before looking: input that arrives from here on raises it again.
  g_keyboard_attention = 0;
  DrainAttentionWakeup();
  pollfd input{fd_, POLLIN, 0};
  const int ready = ::poll(&input, 1, 0);
  if (ready < 0 && errno == EINTR) {
    KeepAttentionRaised();  // not looked at: the next test looks again
    return false;
  }
  if (ready == 0) return false;
  // A byte, the end, or a descriptor that failed: ReadKey answers each at once.
  KeepAttentionRaised();
  return true;
}

Keystroke StreamKeyboard::ReadKey() {
  while (true) {
    if (g_termination_requested) return {KeyKind::kTerminate, 0, 0, false};
    if (ended_ || fd_ < 0) return {KeyKind::kEndOfInput, 0, 0, false};
    pollfd fds[2] = {{fd_, POLLIN, 0}, {AttentionWakeupFd(), POLLIN, 0}};
    int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno != EINTR) ended_ = true;
      continue;
    }
    if (fds[1].fd >= 0 && fds[1].revents != 0) DrainAttentionWakeup();
    if (fds[0].revents & POLLNVAL) {
      ended_ = true;  // no standard input at all
      continue;
    }
    if (fds[0].revents == 0) continue;
    unsigned char byte = 0;
    ssize_t n = ::read(fd_, &byte, 1);
    if (n == 1) return CharacterKey(byte);
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended_ = true;
  }
}

}  // namespace veltrano
