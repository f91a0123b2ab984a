// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard double: scripted keystrokes.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "platform/terminal/keyboard.h"

namespace veltrano {

// Test double: hands out scripted keystrokes. When the script is used up it reports the end of
// input (as a redirected standard input would).
class ScriptedKeyboard : public Keyboard {
 public:
  ScriptedKeyboard() { KeepAttentionRaised(); }
  explicit ScriptedKeyboard(std::vector<Keystroke> keys) : keys_(keys.begin(), keys.end()) {
    KeepAttentionRaised();
  }
  void Type(Keystroke key) { keys_.push_back(key); }
  bool CheckWaiting() override {
    KeepAttentionRaised();
    return !keys_.empty() || end_when_empty_;
  }
  Keystroke ReadKey() override {
    if (keys_.empty()) return {KeyKind::kEndOfInput, 0, 0, false};
    Keystroke key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void DiscardWaitingKeys() override {
    keys_.clear();
    ++discards_;
  }
  // With this off, an empty script means "no key waiting" rather than the end of input.
  void set_end_when_empty(bool on) { end_when_empty_ = on; }
  int discards() const { return discards_; }
  std::size_t waiting() const { return keys_.size(); }

 private:
  std::deque<Keystroke> keys_;
  bool end_when_empty_ = true;
  int discards_ = 0;
};

}  // namespace veltrano
