// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux machine of a monitor run, assembled from the platform settings: the status byte's
// source (sources/open_port.h), recorded when VELTRANO_RECORD asks, the clock, and the console
// (platform/machine/linux_console.h): the keyboard (the terminal in raw mode, or the redirected
// standard input), the display (the terminal, or display memory alone when standard output is
// redirected), standard output, the direct console output and the files under drive C. Also takes
// the process's signals and the terminal's modes for the run, and gives them back at its
// destruction.
#pragma once

#include <memory>
#include <string>

#include "platform/machine/linux_console.h"
#include "platform/machine/machine.h"
#include "platform/ports/status_port.h"
#include "platform/process/clock.h"
#include "platform/process/precise_clock.h"
#include "sources/settings.h"

namespace veltrano {

class Recording;

class LinuxMachine {
 public:
  // Throws SettingsError, before the terminal has been touched, when a setting cannot be used
  // (the port cannot be opened, the trace cannot be read, the recording cannot be created) or
  // the terminal is too narrow. With VELTRANO_RECORD the port is a RecordingPort.
  explicit LinuxMachine(const PlatformSettings& settings);
  ~LinuxMachine();
  LinuxMachine(const LinuxMachine&) = delete;
  LinuxMachine& operator=(const LinuxMachine&) = delete;

  Machine& machine() { return *machine_; }
  // The port's line for standard error (OpenedPort::warning: which flow of a span's capture is
  // forward, a torn last line of a trace left out), or empty; and whether it must wait until the
  // terminal has been given back at the end of the run: standard error is a terminal while the
  // screen is drawn on one, where the line would break into the screen's own bytes.
  const std::string& port_notice() const { return port_notice_; }
  bool port_notice_waits_for_end() const { return port_notice_waits_; }

 private:
  void TearDown();

  ConsoleFlags flags_;
  std::unique_ptr<PreciseClock> precise_clock_;
  std::unique_ptr<StatusPort> port_;
  Recording* recording_ = nullptr;  // in port_, while a recording is open
  std::string record_path_;
  std::string port_notice_;
  bool port_notice_waits_ = false;
  std::unique_ptr<Clock> real_clock_;
  Clock* clock_ = nullptr;
  std::unique_ptr<LinuxConsole> console_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace veltrano
