// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/stop_requests.h"

#include "platform/process/attention.h"
#include "platform/process/signals.h"

namespace veltrano {

void LinuxStopRequests::Watch() {
  g_termination_requested = 0;  // a request of an earlier watch is no request now
  InitAttention();
  InstallSignalHandlers(terminal_);
}

void LinuxStopRequests::Unwatch() { RestoreSignalHandlers(); }

const volatile std::sig_atomic_t& LinuxStopRequests::requested() const {
  return g_termination_requested;
}

void LinuxStopRequests::TakeAttention() {
  g_keyboard_attention = 0;
  DrainAttentionWakeup();
}

}  // namespace veltrano
