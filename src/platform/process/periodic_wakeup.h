// SPDX-License-Identifier: GPL-3.0-or-later
// A wake-up at a fixed period for a program without a keyboard: each raises the attention flag
// (platform/process/attention.h), which ends a port's wait for a change, so that the program's
// timed work (a status line, a pending sync of its recording) goes on while the line stands
// still. Held by a ScopedPeriodicWakeup: started when it is made, stopped when it goes.
#pragma once

#include <csignal>
#include <cstdint>

namespace veltrano {

class PeriodicWakeup {
 public:
  virtual ~PeriodicWakeup() = default;
  // Wakes every period_us from now on, the first one period_us from now.
  virtual void Start(std::int64_t period_us) = 0;
  // No more wake-ups; everything Start changed is as it was before.
  virtual void Stop() = 0;
};

// The wake-ups for as long as it lives.
class ScopedPeriodicWakeup {
 public:
  ScopedPeriodicWakeup(PeriodicWakeup& wakeup, std::int64_t period_us) : wakeup_(wakeup) {
    wakeup_.Start(period_us);
  }
  ~ScopedPeriodicWakeup() { wakeup_.Stop(); }
  ScopedPeriodicWakeup(const ScopedPeriodicWakeup&) = delete;
  ScopedPeriodicWakeup& operator=(const ScopedPeriodicWakeup&) = delete;

 private:
  PeriodicWakeup& wakeup_;
};

// SIGALRM from the real-time interval timer (ITIMER_REAL). The handler restarts the system calls
// it interrupts; only the attention tells a read that it was woken. InitAttention() must have run.
class LinuxPeriodicWakeup : public PeriodicWakeup {
 public:
  void Start(std::int64_t period_us) override;
  void Stop() override;

 private:
  struct sigaction replaced_ {};
  bool started_ = false;
};

}  // namespace veltrano
