// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/record/linux_recorder_machine.h"

#include <unistd.h>

#include "platform/process/signals.h"

namespace veltrano {
namespace {

// A recording on standard output whose reader has gone (a pipe, ssh) fails its write with EPIPE
// and ends as any write failure does, told in one line, instead of killing the recorder.
bool IgnoreBrokenPipes() {
  IgnoreWriteFaultSignals();
  return true;
}

}  // namespace

LinuxRecorderMachine::LinuxRecorderMachine()
    : broken_pipes_ignored_(IgnoreBrokenPipes()),
      status_(TerminalStatusLine::OnStandardError()),
      errors_(STDERR_FILENO),
      machine_{ports_,
               files_,
               clock_,
               stop_,
               wakeup_,
               status_.get(),
               status_ != nullptr ? status_->width() : kDefaultStatusWidth,
               errors_,
               &spans_} {}

}  // namespace veltrano
