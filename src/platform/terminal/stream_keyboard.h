// The keyboard when standard input is redirected (a file, a pipe, /dev/null): every byte read is
// one keystroke with that character code, and the end of the input is kEndOfInput. There is no
// type-ahead to test for: KeyWaiting is always true and ReadKey waits for the next byte, as the
// key test on a redirected input does. ReadKey also wakes for a request to end (kTerminate).
#pragma once

#include "platform/terminal/keyboard.h"

namespace veltrano {

class StreamKeyboard : public Keyboard {
 public:
  explicit StreamKeyboard(int fd) : fd_(fd) { KeepAttentionRaised(); }
  bool CheckWaiting() override {
    KeepAttentionRaised();
    return true;
  }
  // One byte at a time, so that nothing after the bytes the run took is consumed.
  Keystroke ReadKey() override;
  // A redirected input has no type-ahead buffer: nothing to empty.
  void DiscardWaitingKeys() override {}

 private:
  int fd_;
  bool ended_ = false;
};

}  // namespace veltrano
