// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/monitor/linux_machine.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/files/recording_file.h"
#include "platform/process/real_clock.h"
#include "sources/open_port.h"
#include "sources/recording_port.h"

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
  flags_ = DetectConsoleFlags();

  OpenedPort opened = OpenPort(settings.port, settings.port_value);
  port_ = std::move(opened.port);
  clock_ = opened.clock;
  port_notice_ = std::move(opened.warning);
  // Asked only when there is something to say: a run without it makes no call more.
  port_notice_waits_ =
      !port_notice_.empty() && flags_.output_is_console && StandardErrorIsTerminal();
  if (clock_ == nullptr) {
    real_clock_ = std::make_unique<RealClock>();
    clock_ = real_clock_.get();
  }

  const int rows = CheckedScreenRows(flags_);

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
    console_ = std::make_unique<LinuxConsole>(flags_, rows, settings.drive_c);
    machine_ = std::make_unique<Machine>(Machine{flags_, *port_, *clock_, console_->keyboard(),
                                                 console_->display(), console_->output(),
                                                 console_->direct_console(), console_->files()});
  } catch (...) {
    TearDown();
    throw;
  }
}

LinuxMachine::~LinuxMachine() { TearDown(); }

void LinuxMachine::TearDown() {
  // The console goes first: the terminal is given back before anything more is said.
  machine_.reset();
  console_.reset();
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
