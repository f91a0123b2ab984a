// SPDX-License-Identifier: GPL-3.0-or-later
// The controlling terminal's modes. For a run the keyboard's terminal is put in raw mode: no
// echo, no line editing, Ctrl-C, Ctrl-\ and Ctrl-Z are ordinary bytes, no XON/XOFF flow
// control, CR stays CR, and a read returns at once with what has arrived. EnableRawMode saves
// the modes it replaces; DisableRawMode (also run at exit) and, after a fatal signal,
// RestoreTerminalFromSignal put them back, after the display's reset sequence.
#pragma once

#include <termios.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/process/signals.h"

namespace veltrano {

// The longest reset sequence kept; a longer one is cut.
inline constexpr std::size_t kMaxResetSequence = 256;

// The raw-mode changes applied to a terminal's modes (output processing is left as it is).
void MakeRawModes(termios& modes);

// Whether the modes are those MakeRawModes gives.
bool IsRaw(const termios& modes);

// Saves the modes and file status flags of fd and puts it in raw mode. The restore is registered
// to run at exit (once per process). False, with errno set, when fd is no terminal (nothing is
// changed then) or the terminal did not take the raw modes.
bool EnableRawMode(int fd);
// Writes the display's reset sequence (when one is registered and not yet written) and puts the
// saved modes and file status flags back. Safe to call when raw mode is off.
void DisableRawMode();

// The escape sequences that put the display's state back (scrolling region, cursor shape); the
// display registers them once, and every restore writes them to standard output before the
// saved modes are put back.
void SetTerminalResetSequence(std::string_view sequence);
// Async-signal-safe: writes the reset sequence and puts the saved terminal modes back.
void RestoreTerminalFromSignal();
// Async-signal-safe, for job control. Before the process stops: the terminal as at an ending
// (the reset sequence, the saved modes), but the run still holds it: nothing is forgotten.
void StopTerminalFromSignal();
// After it went on: raw mode again, and the screen to be drawn anew (g_redraw_requested, with
// the keyboard's attention raised).
void ContinueTerminalFromSignal();
// The three, for the process's signal handlers.
inline constexpr TerminalSignalActions kTerminalSignalActions{
    RestoreTerminalFromSignal, StopTerminalFromSignal, ContinueTerminalFromSignal};

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};
// The terminal's size, when fd is a terminal that knows it (a pseudo-terminal that was never
// given a size reports none).
std::optional<TerminalSize> QueryTerminalSize(int fd);

}  // namespace veltrano
