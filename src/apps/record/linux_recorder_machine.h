// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux machine of the unattended recorder: the ports OpenPort opens, the recording files on
// the host, the real clock, SIGINT, SIGTERM and SIGHUP as requests to end, SIGALRM for the
// wake-ups, the status line when standard error is a terminal, and standard error itself.
#pragma once

#include <memory>

#include "platform/capture/pcap_module.h"
#include "platform/files/recording_file.h"
#include "apps/record/recorder_machine.h"
#include "sources/open_port.h"
#include "sources/span_source.h"
#include "platform/process/periodic_wakeup.h"
#include "platform/process/real_clock.h"
#include "platform/process/stop_requests.h"
#include "platform/terminal/standard_output.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_status_line.h"

namespace veltrano {

class LinuxRecorderMachine {
 public:
  LinuxRecorderMachine();
  LinuxRecorderMachine(const LinuxRecorderMachine&) = delete;
  LinuxRecorderMachine& operator=(const LinuxRecorderMachine&) = delete;

  RecorderMachine& machine() { return machine_; }

 private:
  LinuxPortOpener ports_;
  LinuxRecordingFiles files_;
  RealPreciseClock clock_;
  LinuxStopRequests stop_{kTerminalSignalActions};
  LinuxPeriodicWakeup wakeup_;
  bool broken_pipes_ignored_;  // SIGPIPE ignored, before anything is written
  std::unique_ptr<TerminalStatusLine> status_;
  FdOutput errors_;
  LinuxOctetFileOpener span_files_;
  SpanOpeners spans_{span_files_, SystemCaptureOpener()};
  RecorderMachine machine_;
};

}  // namespace veltrano
