// SPDX-License-Identifier: GPL-3.0-or-later
// Turns what a terminal sends for keys into the keystrokes of the PC keyboard service: a
// character code (code page 866), or 0 and the key's PC scan code. Decodes the xterm and VT220
// sequences of F1 to F12, the arrows, Home, End, Page Up, Page Down, Insert, Delete and Shift-Tab
// with their Shift, Ctrl and Alt forms (in both cursor-key modes), the Linux console's F1 to F5
// (ESC [ [ A to E), ESC before a key as Alt with that key, typed UTF-8 characters, DEL as
// Backspace. Bytes go in as they arrive; a sequence that is cut short is held until the rest
// comes, or until the keyboard reports that the escape timeout passed with nothing more: a lone
// ESC is then the Esc key.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "platform/terminal/keyboard.h"

namespace veltrano {

// How long an ESC (or a sequence cut short) waits for the rest of it.
inline constexpr int kEscapeTimeoutMilliseconds = 50;
// Held bytes beyond this are no sequence of a key; they are dropped.
inline constexpr std::size_t kMaxHeldBytes = 32;

class KeyDecoder {
 public:
  // Decodes bytes after those held; every completed keystroke is appended to keys.
  void Feed(std::string_view bytes, std::deque<Keystroke>& keys);
  // Whether bytes of an incomplete sequence are held.
  bool Holding() const { return !held_.empty(); }
  // Nothing followed the held bytes in time: they are decoded as they stand.
  void EscapeTimeoutPassed(std::deque<Keystroke>& keys);
  void Reset() { held_.clear(); }

 private:
  void Decode(bool timed_out, std::deque<Keystroke>& keys);

  std::string held_;
};

}  // namespace veltrano
