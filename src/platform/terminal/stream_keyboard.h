// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard when standard input is redirected (a file, a pipe, /dev/null): every byte read is
// one keystroke with that character code, and the end of the input is kEndOfInput. A key is
// waiting when a byte or the end can be read at once: from a file always (KeyWaiting is then
// always true, and the key test takes the next byte or meets the end at its first look); from a
// pipe, a socket or a device only when the descriptor is readable, so that the capture goes on
// while nothing has come. There, input raises the attention flag as it arrives (InputAttention),
// so that the key test costs no system call while nothing has come and a source's wait wakes
// for it, as with the terminal. (A device whose driver does not signal its input still wakes
// every wait; only while the line keeps changing does its byte wait for the next stand.)
// ReadKey waits for the next byte; it also wakes for a request to end (kTerminate).
#pragma once

#include <optional>

#include "platform/terminal/input_attention.h"
#include "platform/terminal/keyboard.h"

namespace veltrano {

class StreamKeyboard : public Keyboard {
 public:
  // InitAttention() must have run unless fd is a regular file.
  explicit StreamKeyboard(int fd);
  // One byte at a time, so that nothing after the bytes the run took is consumed.
  Keystroke ReadKey() override;
  // A redirected input has no type-ahead buffer: nothing to empty.
  void DiscardWaitingKeys() override {}

 private:
  bool CheckWaiting() override;

  int fd_;
  bool ended_ = false;
  // A regular file or a block device: its next byte or its end is always there at once.
  bool always_there_ = true;
  // Anything else (a pipe, a socket, a device): its input raises the attention flag.
  std::optional<InputAttention> attention_;
};

}  // namespace veltrano
