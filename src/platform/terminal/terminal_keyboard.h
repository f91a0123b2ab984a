// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard on the terminal: standard input in raw mode (EnableRawMode), its bytes decoded
// into PC keystrokes by the KeyDecoder. The terminal signals arriving input (SIGIO), and the
// handler only raises the attention flag: while nothing has arrived, KeyWaiting is a few loads
// and no system call, so the capture loop can ask on every poll. ReadKey waits on the terminal
// and on the wake-up pipe together, so a request to end (SIGTERM, SIGHUP) wakes it.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <utility>

#include "platform/process/attention.h"
#include "platform/terminal/input_attention.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard.h"

namespace veltrano {

class TerminalKeyboard : public Keyboard {
 public:
  // fd must be a terminal in raw mode; InitAttention() must have run. Input on fd raises the
  // attention flag (InputAttention) for as long as the keyboard lives.
  explicit TerminalKeyboard(int fd);
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  Keystroke ReadKey() override;
  // A held ESC (or a sequence cut short) is decoded at once, as when the escape timeout passed.
  std::optional<Keystroke> TakeWaitingKey() override;
  // Empties the terminal's input queue and the keystrokes decoded from it.
  void DiscardWaitingKeys() override;
  // What brings the screen back after the process was stopped and continued; the keyboard runs
  // it at its next look at the terminal (a reply being typed and the capture's polls go on).
  void SetRedrawAction(std::function<void()> action) { redraw_ = std::move(action); }

 private:
  // A request to end, or a terminal that went away, counts as waiting (ReadKey then gives
  // kTerminate), and so do held bytes: the Esc key is waiting from the moment its ESC arrives,
  // not 50 ms later. Called only while g_keyboard_attention is raised: the keyboard keeps it
  // raised for as long as keys are queued, bytes held or the terminal lost.
  bool CheckWaiting() override;
  // Reads what has arrived, without waiting; the number of bytes read.
  std::size_t ReadAvailable();
  bool EscapeTimeoutPassed() const;
  void UpdatePending();
  void RedrawWhenAsked();

  int fd_;
  std::function<void()> redraw_;
  KeyDecoder decoder_;
  std::deque<Keystroke> keys_;
  std::chrono::steady_clock::time_point held_since_{};
  bool lost_ = false;    // the terminal hung up or failed
  bool pending_ = true;  // keys queued, bytes held, or the terminal lost: KeyWaiting must look
  InputAttention attention_;
};

}  // namespace veltrano
