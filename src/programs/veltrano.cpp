// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano: the signalling monitor. The platform layer assembles the Linux machine from its
// settings; a setting that cannot be used refuses the start with one line on standard error,
// before the screen is touched. Every run of the system itself ends with exit code 0.
#include <cstdio>
#include <exception>
#include <memory>

#include "failure/run_ending.h"
#include "monitor/monitor_run.h"
#include "platform/machine/linux_machine.h"
#include "platform/machine/settings.h"
#include "platform/machine/standard_handles.h"
#include "platform/process/signals.h"

namespace {

constexpr int kRefusedStartExitCode = 2;
constexpr int kUnexpectedFailureExitCode = 70;

}  // namespace

int main() {
  veltrano::IgnoreWriteFaultSignals();
  veltrano::KeepStandardHandlesOpen();
  std::unique_ptr<veltrano::LinuxMachine> linux_machine;
  try {
    linux_machine = std::make_unique<veltrano::LinuxMachine>(veltrano::ReadPlatformSettings());
  } catch (const veltrano::SettingsError& error) {
    std::fprintf(stderr, "veltrano: %s\n", error.what());
    return kRefusedStartExitCode;
  }

  try {
    veltrano::MonitorRun(linux_machine->machine());
  } catch (const veltrano::RunEnded&) {
  } catch (const std::exception& error) {
    // Not an ending of the system: the terminal is put back before the message.
    linux_machine.reset();
    std::fprintf(stderr, "veltrano: %s\n", error.what());
    return kUnexpectedFailureExitCode;
  }
  linux_machine.reset();
  return 0;
}
