// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/attention.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace veltrano {

volatile std::sig_atomic_t g_keyboard_attention = 0;
volatile std::sig_atomic_t g_termination_requested = 0;
volatile std::sig_atomic_t g_redraw_requested = 0;

namespace {
int g_wakeup[2] = {-1, -1};
int g_input_fd = -1;
}  // namespace

void InitAttention() {
  // A second call keeps the pipe, so a descriptor already handed to poll() stays good.
  if (g_wakeup[0] >= 0) return;
  // Without O_NONBLOCK a full pipe would block the signal handler, and DrainAttentionWakeup would
  // hang once the pipe is empty.
  if (::pipe2(g_wakeup, O_CLOEXEC | O_NONBLOCK) != 0) g_wakeup[0] = g_wakeup[1] = -1;
}

int AttentionWakeupFd() { return g_wakeup[0]; }

void RaiseAttentionFromSignal() {
  // write() may change errno, which the interrupted code may be about to test.
  int saved_errno = errno;
  // Set before the byte is written, so that a reader woken by the pipe finds the flag up.
  g_keyboard_attention = 1;
  if (g_wakeup[1] >= 0) {
    char byte = 1;
    ssize_t ignored = ::write(g_wakeup[1], &byte, 1);  // a full pipe already wakes the reader
    (void)ignored;
  }
  errno = saved_errno;
}

void SetAttentionInputFd(int fd) { g_input_fd = fd; }

int AttentionInputFd() { return g_input_fd; }

void DrainAttentionWakeup() {
  if (g_wakeup[0] < 0) return;
  char buffer[64];
  for (;;) {
    const ssize_t n = ::read(g_wakeup[0], buffer, sizeof buffer);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    break;
  }
}

}  // namespace veltrano
