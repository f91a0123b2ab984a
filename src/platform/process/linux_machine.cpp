/*
 * Assembles the parts of a run from its settings and takes them apart again. The port is opened
 * first, since it may also serve as the clock, and the window's width is checked before the
 * terminal is changed. Then come the signal handlers, raw mode, keyboard, display, output and
 * files, which are handed together to one Machine. Several parts hold pointers or references to
 * others, so TearDown, which serves both the destructor and a failed construction, follows a fixed
 * order.
 */
#include "platform/process/linux_machine.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/terminal/attention.h"
#include "platform/ports/line_sources.h"
#include "platform/files/linux_file_system.h"
#include "platform/ports/parport_port.h"
#include "platform/process/real_clock.h"
#include "platform/process/signals.h"
#include "platform/terminal/stream_keyboard.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keyboard.h"
#include "platform/ports/trace.h"
#include "platform/ports/trace_sources.h"

namespace veltrano {
namespace {

std::unique_ptr<StatusPort> OpenPort(const PlatformSettings& settings) {
  switch (settings.port) {
    case PortSource::kParport:
      return ParportStatusPort::Open(settings.port_argument, settings.port_value);
    case PortSource::kReplay:
      return std::make_unique<ReplaySource>(LoadTraceFile(settings.port_argument));
    case PortSource::kPlay:
      return std::make_unique<PlaySource>(LoadTraceFile(settings.port_argument));
    case PortSource::kDemo:
      return std::make_unique<DemoSource>();
    case PortSource::kLineSource:
      // A null result leaves the switch and ends in the same error as a port value that no case
      // handles.
      if (std::unique_ptr<StatusPort> port = OpenLineSource(settings.port_value)) return port;
      break;
  }
  throw SettingsError(SettingText(kPortSettingName, settings.port_value) + ": unknown port");
}

}  // namespace

LinuxMachine::LinuxMachine(const PlatformSettings& settings) {
  // Input and output are tested separately: with keys from a terminal and output sent to a file,
  // the run gets a TerminalKeyboard and a MemoryDisplay.
  flags_.input_is_console = ::isatty(STDIN_FILENO) == 1;
  flags_.output_is_console = ::isatty(STDOUT_FILENO) == 1;

  port_ = OpenPort(settings);
  // A trace source is port and clock in one, so that replayed events and the time of day agree.
  // clock_ then points into the object port_ owns and must not be used after port_ is reset.
  if (auto* trace_source = dynamic_cast<TraceSource*>(port_.get())) {
    clock_ = trace_source;
  } else {
    real_clock_ = std::make_unique<RealClock>();
    clock_ = real_clock_.get();
  }

  // Stays at kTextRows when the output is no terminal or its size cannot be had; in that case the
  // width goes unchecked too.
  int rows = kTextRows;
  if (flags_.output_is_console) {
    if (std::optional<TerminalSize> size = QueryTerminalSize(STDOUT_FILENO)) {
      if (size->columns < kTextColumns) {
        throw SettingsError("the terminal is " + std::to_string(size->columns) +
                            " columns wide; the monitor needs " + std::to_string(kTextColumns) +
                            ": widen the window");
      }
      rows = size->rows;
    }
  }

  // The destructor does not run for a constructor that throws, so the catch block must itself
  // restore the terminal and the signal handlers.
  try {
    // The wake-up pipe has to exist before a handler can write to it.
    InitAttention();
    InstallSignalHandlers();
    signals_installed_ = true;
    if (flags_.input_is_console) {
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
    if (flags_.output_is_console) {
      auto terminal_display = std::make_unique<TerminalDisplay>(STDOUT_FILENO, rows);
      // The action captures a bare pointer to the display, so it must be cleared before the
      // display is destroyed, as TearDown does.
      if (auto* terminal_keyboard = dynamic_cast<TerminalKeyboard*>(keyboard_.get())) {
        TerminalDisplay* shown = terminal_display.get();
        terminal_keyboard->SetRedrawAction([shown] { shown->Redraw(); });
      }
      display_ = std::move(terminal_display);
    } else {
      display_ = std::make_unique<MemoryDisplay>(kTextRows, kTextColumns);
    }
    output_ = std::make_unique<FdOutput>(STDOUT_FILENO);
    direct_console_ =
        std::make_unique<DirectConsole>(*display_, *output_, flags_.output_is_console);
    files_ = std::make_unique<LinuxFileSystem>(settings.drive_c);
    // Built last because it is handed every part made above.
    machine_ = std::make_unique<Machine>(Machine{flags_, *port_, *clock_, *keyboard_, *display_,
                                                 *output_, *direct_console_, *files_});
  } catch (...) {
    TearDown();
    throw;
  }
}

LinuxMachine::~LinuxMachine() { TearDown(); }

void LinuxMachine::TearDown() {
  // In the reverse order of the assembly; the display goes before the terminal's modes, so that
  // what it still sends comes before the reset sequence.
  machine_.reset();
  files_.reset();
  direct_console_.reset();
  output_.reset();
  // After a failed start keyboard_ may still be null; the cast then gives null and the step is
  // skipped.
  if (auto* terminal_keyboard = dynamic_cast<TerminalKeyboard*>(keyboard_.get())) {
    terminal_keyboard->SetRedrawAction({});
  }
  display_.reset();
  keyboard_.reset();
  DisableRawMode();
  // Handlers are put back only if they were installed, as raw mode or a later step may have
  // failed, or InstallSignalHandlers itself.
  if (signals_installed_) {
    RestoreSignalHandlers();
    signals_installed_ = false;
  }
  port_.reset();
  real_clock_.reset();
}

}  // namespace veltrano
