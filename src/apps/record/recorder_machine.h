// SPDX-License-Identifier: GPL-3.0-or-later
// The machine of the unattended recorder: the platform services its run works on, each reached
// through its interface. main() assembles the Linux one (LinuxRecorderMachine); tests assemble
// one of test doubles.
#pragma once

#include <cstddef>

#include "platform/files/recording_file.h"
#include "sources/open_port.h"
#include "sources/span_source.h"
#include "platform/process/periodic_wakeup.h"
#include "platform/process/precise_clock.h"
#include "platform/process/stop_requests.h"
#include "platform/terminal/standard_output.h"
#include "platform/terminal/status_display.h"

namespace veltrano {

struct RecorderMachine {
  PortOpener& ports;
  RecordingFiles& files;
  PreciseClock& clock;
  StopRequests& stop;
  PeriodicWakeup& wakeup;
  // The status line; nullptr when there is no terminal to show it on.
  StatusDisplay* status;
  std::size_t status_width;
  // Standard error: the program's one line for each refusal and failure.
  StandardOutput& errors;
  // The files and captures of an E1 span; nullptr: the machine records no spans.
  SpanOpeners* spans = nullptr;
};

}  // namespace veltrano
