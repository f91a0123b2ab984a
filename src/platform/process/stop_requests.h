// SPDX-License-Identifier: GPL-3.0-or-later
// The requests from outside to end a program that has no keyboard (SIGINT, SIGTERM, SIGHUP),
// watched for as long as a ScopedStopWatch lives: each sets the flag and raises the attention,
// which ends a port's wait for a change, so that the program sees the request at its next read.
#pragma once

#include <csignal>

#include "platform/process/signals.h"

namespace veltrano {

class StopRequests {
 public:
  virtual ~StopRequests() = default;
  // From now on a request sets the flag.
  virtual void Watch() = 0;
  // The process's signal actions as they were before Watch.
  virtual void Unwatch() = 0;
  // Set once an end was requested.
  virtual const volatile std::sig_atomic_t& requested() const = 0;
  // Takes the attention that ended a read's wait (a request, or a wake-up that only came to tell
  // the time), so that the next read waits again.
  virtual void TakeAttention() = 0;
};

// The watch for as long as it lives.
class ScopedStopWatch {
 public:
  explicit ScopedStopWatch(StopRequests& requests) : requests_(requests) { requests_.Watch(); }
  ~ScopedStopWatch() { requests_.Unwatch(); }
  ScopedStopWatch(const ScopedStopWatch&) = delete;
  ScopedStopWatch& operator=(const ScopedStopWatch&) = delete;

 private:
  StopRequests& requests_;
};

// The run's signal handlers (platform/process/signals.h), with the terminal's actions given, and
// the attention's wake-up pipe.
class LinuxStopRequests : public StopRequests {
 public:
  explicit LinuxStopRequests(const TerminalSignalActions& terminal) : terminal_(terminal) {}
  void Watch() override;
  void Unwatch() override;
  const volatile std::sig_atomic_t& requested() const override;
  void TakeAttention() override;

 private:
  TerminalSignalActions terminal_;
};

}  // namespace veltrano
