// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/machine/linux_recorder_machine.h"

#include <unistd.h>

namespace veltrano {

// Wires the recorder's services into one RecorderMachine that refers to this object's own members;
// machine_ comes last, so status_ is already set when its width is asked.
LinuxRecorderMachine::LinuxRecorderMachine()
    : status_(TerminalStatusLine::OnStandardError()),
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
