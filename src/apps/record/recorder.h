// SPDX-License-Identifier: GPL-3.0-or-later
// The unattended recorder's loop: the recording port read until a request from outside to end,
// with the status line shown at the start, about once a second and at the end when there is a
// terminal for it. No screen, no questions, no change limit. Without the status line's tick the
// recorder is woken only while an event waits for its sync: an idle line costs no wake-up.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sources/recording_port.h"
#include "platform/process/periodic_wakeup.h"
#include "platform/process/precise_clock.h"
#include "platform/terminal/status_display.h"

namespace veltrano {

struct RecorderParts {
  RecordingPort& port;
  PreciseClock& clock;
  // Set from outside (a signal handler) to end the recording.
  const volatile std::sig_atomic_t& stop;
  // The file now written, for the status line.
  std::function<std::string()> file_name;
  // nullptr: no status line.
  StatusDisplay* status = nullptr;
  // Called after a read that brought no change (the read itself waited for one).
  std::function<void()> after_still_read;
  std::size_t status_width = kDefaultStatusWidth;
  // Started for as long as an event written waits for its sync, so that the sync comes while the
  // line stands still; nullptr when a tick of its own (the status line's) already wakes the loop.
  PeriodicWakeup* sync_wakeup = nullptr;
};

// Records until stop is set, then makes the recording durable (Recording::Finish). Throws what
// the port and the recording throw (DeviceLost, RecordingFailed, RecordingOpenError).
void RecordUntilStopped(const RecorderParts& parts);

}  // namespace veltrano
