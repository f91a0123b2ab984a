// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/input_attention.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/process/attention.h"

namespace veltrano {
namespace {

// Input on the descriptor raises SIGIO, whose handler only sets the attention flag; construction
// sets this up and destruction undoes it.
void OnInputSignal(int) { RaiseAttentionFromSignal(); }

}  // namespace

InputAttention::InputAttention(int fd) : fd_(fd) {
  struct sigaction action {};
  action.sa_handler = OnInputSignal;
  // System calls that can be restarted resume after the handler instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGIO, &action, &saved_action_);

  saved_owner_ = ::fcntl(fd_, F_GETOWN);
  ::fcntl(fd_, F_SETOWN, ::getpid());
  saved_status_flags_ = ::fcntl(fd_, F_GETFL);
  if (saved_status_flags_ >= 0) ::fcntl(fd_, F_SETFL, saved_status_flags_ | O_ASYNC);
  g_keyboard_attention = 1;
  SetAttentionInputFd(fd_);
}

InputAttention::~InputAttention() {
  if (AttentionInputFd() == fd_) SetAttentionInputFd(-1);
  // Signalling stops before the old handler returns, because SIGIO's default action ends the
  // process.
  if (saved_status_flags_ >= 0) ::fcntl(fd_, F_SETFL, saved_status_flags_ & ~O_ASYNC);
  ::fcntl(fd_, F_SETOWN, saved_owner_);
  ::sigaction(SIGIO, &saved_action_, nullptr);
}

}  // namespace veltrano
