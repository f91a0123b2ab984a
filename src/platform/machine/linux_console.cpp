// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/machine/linux_console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/files/linux_file_system.h"
#include "platform/process/attention.h"
#include "platform/process/settings_error.h"
#include "platform/process/signals.h"
#include "platform/terminal/cell_memory_display.h"
#include "platform/terminal/stream_keyboard.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keyboard.h"

namespace veltrano {

// Finds out which standard handles are terminals and builds the console objects of a run to match.
// The flags from DetectConsoleFlags go to CheckedScreenRows, and both flags and rows then go to
// the LinuxConsole constructor, which takes the signals before the terminal's modes and the
// display. The constructor's failure path and the destructor share TearDown, which undoes whatever
// has been set up so far.
ConsoleFlags DetectConsoleFlags() {
  ConsoleFlags flags;
  flags.input_is_console = ::isatty(STDIN_FILENO) == 1;
  flags.output_is_console = ::isatty(STDOUT_FILENO) == 1;
  return flags;
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int CheckedScreenRows(const ConsoleFlags& flags) {
  int rows = kTextRows;
  if (flags.output_is_console) {
    // When the size cannot be queried, the width goes unchecked and kTextRows stands.
    if (std::optional<TerminalSize> size = QueryTerminalSize(STDOUT_FILENO)) {
      if (size->columns < kTextColumns) {
        throw SettingsError("the terminal is " + std::to_string(size->columns) +
                            " columns wide; the monitor needs " + std::to_string(kTextColumns) +
                            ": widen the window");
      }
      rows = size->rows;
    }
  }
  return rows;
}

LinuxConsole::LinuxConsole(const ConsoleFlags& flags, int rows, const std::string& drive_c) {
  try {
    InitAttention();
    InstallSignalHandlers(kTerminalSignalActions);
    // Set only once the handlers are in, so that a throw before this point leaves TearDown nothing
    // to restore.
    signals_installed_ = true;
    if (flags.input_is_console) {
      // In line mode Enter would never end a reply and every key would be echoed twice: a
      // terminal that refuses raw mode refuses the start, before the screen is touched.
      if (!EnableRawMode(STDIN_FILENO)) {
        throw SettingsError("the terminal on standard input cannot be put in raw mode (" +
                            std::string(std::strerror(errno)) +
                            "); run the monitor on a terminal it may set");
      }
      keyboard_ = std::make_unique<TerminalKeyboard>(STDIN_FILENO);
    } else {
      keyboard_ = std::make_unique<StreamKeyboard>(STDIN_FILENO);
    }
    if (flags.output_is_console) {
      auto terminal_display = std::make_unique<TerminalDisplay>(STDOUT_FILENO, rows);
      if (auto* terminal_keyboard = dynamic_cast<TerminalKeyboard*>(keyboard_.get())) {
        // The action keeps a plain pointer because ownership moves to display_ below; the move
        // leaves the object at the same address.
        TerminalDisplay* shown = terminal_display.get();
        terminal_keyboard->SetRedrawAction([shown] { shown->Redraw(); });
      }
      display_ = std::move(terminal_display);
    } else {
      display_ = std::make_unique<CellMemoryDisplay>(kTextRows, kTextColumns);
    }
    output_ = std::make_unique<FdOutput>(STDOUT_FILENO);
    direct_console_ = std::make_unique<DirectConsole>(*display_, *output_, flags.output_is_console);
    files_ = std::make_unique<LinuxFileSystem>(drive_c);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the terminal and the signals are given
    // back here before the error goes on.
    TearDown();
    throw;
  }
}

LinuxConsole::~LinuxConsole() { TearDown(); }

// Also runs on a half-built console: resetting an empty pointer does nothing, and the cast of a
// null keyboard gives null.
void LinuxConsole::TearDown() {
  // In the reverse order of the assembly; the display goes before the terminal's modes, so that
  // what it still sends comes before the reset sequence.
  files_.reset();
  direct_console_.reset();
  output_.reset();
  // The redraw action points at the display, which is destroyed next while the keyboard still
  // exists, so it is cleared first.
  if (auto* terminal_keyboard = dynamic_cast<TerminalKeyboard*>(keyboard_.get())) {
    terminal_keyboard->SetRedrawAction({});
  }
  display_.reset();
  keyboard_.reset();
  DisableRawMode();
  if (signals_installed_) {
    RestoreSignalHandlers();
    signals_installed_ = false;
  }
}

}  // namespace veltrano
