// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano: the signalling monitor. The platform layer assembles the Linux machine from its
// settings; a setting that cannot be used refuses the start with one line on standard error,
// before the screen is touched. Every run of the system itself ends with exit code 0. It reads
// no options: --help and --version are answered before anything is opened, any other argument
// is ignored.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "apps/monitor/failure/run_ending.h"
#include "apps/monitor/linux_machine.h"
#include "apps/monitor/monitor_run.h"
#include "apps/monitor/usage.h"
#include "platform/machine/standard_handles.h"
#include "platform/process/signals.h"
#include "sources/settings.h"

namespace {

constexpr int kRefusedStartExitCode = 2;
constexpr int kUnexpectedFailureExitCode = 70;

}  // namespace

int main(int argc, char** argv) {
  veltrano::IgnoreWriteFaultSignals();
  veltrano::KeepStandardHandlesOpen();
  switch (veltrano::FindMonitorWord({argv + 1, static_cast<std::size_t>(argc - 1)})) {
    case veltrano::MonitorWord::kHelp:
      std::fputs(veltrano::MonitorUsageText().c_str(), stdout);
      return 0;
    case veltrano::MonitorWord::kVersion:
      std::fputs(veltrano::MonitorVersionText().c_str(), stdout);
      return 0;
    case veltrano::MonitorWord::kNone:
      break;
  }
  std::unique_ptr<veltrano::LinuxMachine> linux_machine;
  try {
    linux_machine = std::make_unique<veltrano::LinuxMachine>(veltrano::ReadPlatformSettings());
  } catch (const veltrano::SettingsError& error) {
    std::fprintf(stderr, "veltrano: %s\n", error.what());
    return kRefusedStartExitCode;
  }

  // The port's notice: at once where standard error is not the screen's terminal, else once the
  // terminal has been put back.
  const std::string notice = linux_machine->port_notice();
  const bool notice_at_end = linux_machine->port_notice_waits_for_end();
  auto say_notice = [&notice](bool now) {
    if (now && !notice.empty()) std::fprintf(stderr, "veltrano: %s\n", notice.c_str());
  };
  say_notice(!notice_at_end);

  try {
    veltrano::MonitorRun(linux_machine->machine());
  } catch (const veltrano::RunEnded&) {
  } catch (const std::exception& error) {
    // Not an ending of the system: the terminal is put back before the message.
    linux_machine.reset();
    say_notice(notice_at_end);
    std::fprintf(stderr, "veltrano: %s\n", error.what());
    return kUnexpectedFailureExitCode;
  }
  linux_machine.reset();
  say_notice(notice_at_end);
  return 0;
}
