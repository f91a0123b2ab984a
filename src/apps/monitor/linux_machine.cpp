// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/monitor/linux_machine.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/files/linux_file_system.h"
#include "platform/files/recording_file.h"
#include "sources/open_port.h"
#include "sources/recording_port.h"
#include "platform/process/attention.h"
#include "platform/process/real_clock.h"
#include "platform/process/signals.h"
#include "platform/terminal/cell_memory_display.h"
#include "platform/terminal/stream_keyboard.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keyboard.h"

namespace veltrano {
namespace {

// The recording of VELTRANO_RECORD, its file created new; a file that exists or cannot be made
// refuses the start.
std::unique_ptr<Recording> StartRecording(const PlatformSettings& settings, PreciseClock& clock) {
  const std::string setting = SettingText(kRecordSettingName, settings.record);
  try {
    return std::make_unique<Recording>(
        OpenRecordingFile(settings.record, ExistingRecording::kRefuse), settings.port_value, clock);
  } catch (const RecordingOpenError& error) {
    if (error.os_error() == EEXIST) {
      throw SettingsError(setting +
                          ": the file exists, and a recording is never overwritten; name a new "
                          "file");
    }
    throw SettingsError(setting + ": cannot create the file: " + error.what() +
                        "; name a file in a folder you can write");
  } catch (const RecordingFailed& error) {
    throw SettingsError(setting + ": cannot write the file: " + error.what());
  }
}

}  // namespace

LinuxMachine::LinuxMachine(const PlatformSettings& settings) {
  flags_.input_is_console = ::isatty(STDIN_FILENO) == 1;
  flags_.output_is_console = ::isatty(STDOUT_FILENO) == 1;

  OpenedPort opened = OpenPort(settings.port, settings.port_value);
  port_ = std::move(opened.port);
  clock_ = opened.clock;
  port_notice_ = std::move(opened.warning);
  // Asked only when there is something to say: a run without it makes no call more.
  port_notice_waits_ =
      !port_notice_.empty() && flags_.output_is_console && ::isatty(STDERR_FILENO) == 1;
  if (clock_ == nullptr) {
    real_clock_ = std::make_unique<RealClock>();
    clock_ = real_clock_.get();
  }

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

  // The last refusal before the terminal is touched: the file is made only for a run that starts.
  if (!settings.record.empty()) {
    precise_clock_ = std::make_unique<RealPreciseClock>();
    auto recording_port = std::make_unique<RecordingPort>(
        std::move(port_), StartRecording(settings, *precise_clock_));
    recording_ = &recording_port->recording();
    record_path_ = settings.record;
    port_ = std::move(recording_port);
  }

  try {
    InitAttention();
    InstallSignalHandlers(kTerminalSignalActions);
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
      if (auto* terminal_keyboard = dynamic_cast<TerminalKeyboard*>(keyboard_.get())) {
        TerminalDisplay* shown = terminal_display.get();
        terminal_keyboard->SetRedrawAction([shown] { shown->Redraw(); });
      }
      display_ = std::move(terminal_display);
    } else {
      display_ = std::make_unique<CellMemoryDisplay>(kTextRows, kTextColumns);
    }
    output_ = std::make_unique<FdOutput>(STDOUT_FILENO);
    direct_console_ =
        std::make_unique<DirectConsole>(*display_, *output_, flags_.output_is_console);
    files_ = std::make_unique<LinuxFileSystem>(settings.drive_c);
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
  // The recording is made durable at every ending; a failure of that last step is told after
  // the terminal is back (a failure during the run has ended it with its report already).
  if (Recording* recording = std::exchange(recording_, nullptr)) {
    try {
      recording->Finish();
    } catch (const RecordingFailed& error) {
      std::fprintf(stderr, "veltrano: %s: the recording could not be completed: %s\n",
                   SettingText(kRecordSettingName, record_path_).c_str(), error.what());
    }
  }
  port_.reset();
  precise_clock_.reset();
  real_clock_.reset();
}

}  // namespace veltrano
