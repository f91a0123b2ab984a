// SPDX-License-Identifier: GPL-3.0-or-later
// The console of a monitor run on Linux: the keyboard (the terminal in raw mode, or the
// redirected standard input), the display (the terminal, or display memory alone when standard
// output is redirected), standard output, the direct console output and the files under drive
// C; with the process's signals and the terminal's modes taken for the run and given back at its
// destruction. The run's machine (apps/monitor/linux_machine.h) adds its port and clock.
#pragma once

#include <memory>
#include <string>

#include "platform/files/file_system.h"
#include "platform/terminal/direct_console.h"
#include "platform/terminal/display.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/standard_output.h"

namespace veltrano {

// Whether standard input and standard output are terminals.
ConsoleFlags DetectConsoleFlags();
// Whether standard error is a terminal.
bool StandardErrorIsTerminal();
// The rows of the screen: the terminal's where standard output is one, which must be at least
// kTextColumns wide (else SettingsError says to widen the window), kTextRows otherwise.
int CheckedScreenRows(const ConsoleFlags& flags);

class LinuxConsole {
 public:
  // Throws SettingsError, having given everything back, when the terminal on standard input
  // refuses raw mode.
  LinuxConsole(const ConsoleFlags& flags, int rows, const std::string& drive_c);
  ~LinuxConsole();
  LinuxConsole(const LinuxConsole&) = delete;
  LinuxConsole& operator=(const LinuxConsole&) = delete;

  Keyboard& keyboard() { return *keyboard_; }
  Display& display() { return *display_; }
  StandardOutput& output() { return *output_; }
  DirectConsole& direct_console() { return *direct_console_; }
  FileSystem& files() { return *files_; }

 private:
  void TearDown();

  bool signals_installed_ = false;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<Display> display_;
  std::unique_ptr<StandardOutput> output_;
  std::unique_ptr<DirectConsole> direct_console_;
  std::unique_ptr<FileSystem> files_;
};

}  // namespace veltrano
