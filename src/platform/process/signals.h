// SPDX-License-Identifier: GPL-3.0-or-later
// The process signals of a run. A request from outside to end (SIGTERM, SIGHUP when the terminal
// goes away, SIGINT) only sets a flag and wakes the keyboard, which then reports kTerminate: the
// run ends at its silent end, with the LogFile closed and everything it gathered written. A
// closed standard output (SIGPIPE) is ignored: the write fails with EPIPE and the run goes on; so
// is the file size limit (SIGXFSZ): the log file's write fails and the run ends with "Disk full".
// A fatal signal (or SIGQUIT) puts the terminal's modes back before the process dies of it.
// Job control: SIGTSTP puts the terminal back as at an ending and stops the process; when it is
// continued (SIGCONT) raw mode is set again and the keyboard has the screen drawn anew.
#pragma once

namespace veltrano {

// What the handlers do to the terminal the run holds, each async-signal-safe: the terminal
// layer gives them (kTerminalSignalActions in platform/terminal/terminal.h).
struct TerminalSignalActions {
  void (*restore)();  // its modes put back, before the process dies of a fatal signal
  void (*stop)();     // given back as at an ending, before the process stops
  void (*resume)();   // taken again, after the process went on
};

// Installs the run's handlers, keeping the actions they replace. Call after InitAttention() and
// after the terminal's modes have been saved, so that a crash from then on restores them.
void InstallSignalHandlers(const TerminalSignalActions& terminal);
// Puts the handlers (and the alternate signal stack) back as they were before the install.
void RestoreSignalHandlers();

// SIGPIPE and SIGXFSZ ignored for the whole life of a program without a terminal to restore,
// called first thing in main: an error line to a closed pipe, or a write beyond the file size
// limit (ulimit -f), then fails with EPIPE or EFBIG, which the program reports and handles,
// instead of killing it before a word is said.
void IgnoreWriteFaultSignals();

}  // namespace veltrano
