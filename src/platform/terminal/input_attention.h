// SPDX-License-Identifier: GPL-3.0-or-later
// Input that raises the attention flag as it arrives, so that the key test costs no system call
// while nothing has come: the kernel signals input on the descriptor (SIGIO), whose handler
// raises the flag, and every wait of the process also wakes for the descriptor (it is registered
// with SetAttentionInputFd). For a terminal and for a pipe or a socket; a regular file gives no
// such notice (it needs none: its next byte or its end is always there).
#pragma once

#include <signal.h>

namespace veltrano {

class InputAttention {
 public:
  // InitAttention() must have run. Installs the SIGIO handler, makes this process the
  // descriptor's owner and switches on input signalling, until destruction, which puts the
  // handler, the owner and the descriptor's flags back. The flag starts raised: input that came
  // before is waiting, and no signal announces it.
  explicit InputAttention(int fd);
  ~InputAttention();
  InputAttention(const InputAttention&) = delete;
  InputAttention& operator=(const InputAttention&) = delete;

 private:
  int fd_;
  int saved_status_flags_ = -1;
  int saved_owner_ = 0;
  struct sigaction saved_action_ {};
};

}  // namespace veltrano
