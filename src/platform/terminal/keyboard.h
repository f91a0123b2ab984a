// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard, as the PC BIOS keyboard service gave it: keystrokes in the order typed, each a
// character code and a scan code. On Linux the terminal's input is decoded into this form; with
// standard input redirected every byte read is one keystroke.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/process/attention.h"

namespace veltrano {

enum class KeyKind : std::uint8_t {
  kKey,         // a keystroke
  kEndOfInput,  // a redirected standard input has ended
  kTerminate,   // the process was asked to end (SIGTERM, SIGHUP, SIGINT from outside)
};

struct Keystroke {
  KeyKind kind = KeyKind::kKey;
  // PC form: a character code (code page 866), or 0 and the key's scan code for a key without a
  // character (F1 is 0x00 0x3B). Both 0 is the break combination Ctrl-Break.
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  // Set for combinations that only the extended keyboard service reports and that have no code in
  // the standard set (Ctrl-Up, Alt-Enter, ...): the key test discards them.
  bool extended_only = false;

  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

inline Keystroke CharacterKey(std::uint8_t character) {
  return {KeyKind::kKey, character, 0, false};
}
inline Keystroke ExtendedKey(std::uint8_t scan, bool extended_only = false) {
  return {KeyKind::kKey, 0, scan, extended_only};
}

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Whether something is waiting: a keystroke, the end of input or a request to end. Never waits,
  // and costs no system call while nothing has arrived: the capture loop calls it on every poll,
  // so the usual answer is one load of the attention flag, inline, without a virtual call. (The
  // flag is a global on purpose: a load through the keyboard object costs the poll as much again.)
  bool KeyWaiting() { return g_keyboard_attention != 0 && CheckWaiting(); }
  // The oldest waiting keystroke, waiting for one when none is there.
  virtual Keystroke ReadKey() = 0;
  // The key test's take, after KeyWaiting: the oldest waiting keystroke, never waiting. What the
  // keyboard still holds of a keystroke (an ESC, and whatever may follow it within the escape
  // timeout) is taken as it stands. Nothing when what was waiting makes no keystroke.
  virtual std::optional<Keystroke> TakeWaitingKey() { return ReadKey(); }
  // Empties the type-ahead buffer.
  virtual void DiscardWaitingKeys() = 0;

 protected:
  // Asked only while g_keyboard_attention is raised. The terminal keyboard keeps the flag raised
  // while it holds anything; a keyboard without an input notification keeps it raised for good
  // (KeepAttentionRaised), so that it is asked every time.
  virtual bool CheckWaiting() = 0;
  static void KeepAttentionRaised() { g_keyboard_attention = 1; }
};

}  // namespace veltrano
