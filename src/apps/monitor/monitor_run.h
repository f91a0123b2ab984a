// SPDX-License-Identifier: GPL-3.0-or-later
// MonitorRun: the whole course of one run. The dialogue, the LogFile, the headings, and the
// capture loop that turns every change of the four signalling inputs into a ChangeRecord until a
// key is pressed or kChangeLimit changes have been recorded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "systems/code_table.h"
#include "platform/machine/machine.h"
#include "platform/process/clock.h"
#include "platform/terminal/keyboard.h"

namespace veltrano {

inline constexpr int kChangeLimit = 1000;

// Seconds since local midnight, a single-precision value made from whole hundredths: the number
// of hundredths divided by 100 and rounded to the nearest single.
float ReadDayClock(Clock& clock);

// The key test of the capture loop. Empty when no keystroke is waiting; otherwise the oldest
// keystroke as one or two bytes. Ctrl-Break and the extended-only combinations are discarded.
// With standard input redirected a byte that can be read at once is the keystroke (from a file
// the next byte is always there); the end of a redirected standard input, and a request from
// outside to end, come back as `ended`.
struct KeyTestResult {
  // The keystroke's one or two bytes, held in place: the capture loop builds an empty result on
  // every poll, and this must cost no more than the port read beside it.
  char bytes[2] = {0, 0};
  std::uint8_t size = 0;  // 0: no key
  bool ended = false;

  bool empty() const { return size == 0; }
  std::string_view key() const { return {bytes, size}; }
};

// The part of KeyTest that takes the waiting keystroke (or, redirected, the waiting byte).
KeyTestResult TakeKey(Keyboard& keyboard, bool input_is_console);

// The capture loop calls this on every poll, so the usual answer (nothing waiting on the
// terminal or the pipe) costs one look at the keyboard's flag and nothing more.
inline KeyTestResult KeyTest(Keyboard& keyboard, bool input_is_console) {
  if (!keyboard.KeyWaiting()) return {};
  return TakeKey(keyboard, input_is_console);
}

// Runs the monitor to its end. Returns normally at the normal and the silent ends; a failure or
// the break ends through RunEnding, which throws RunEnded.
void MonitorRun(Machine& machine);

}  // namespace veltrano
