#include "platform/terminal/stream_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/attention.h"

namespace veltrano {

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
