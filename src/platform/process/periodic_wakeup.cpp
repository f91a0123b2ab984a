// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/periodic_wakeup.h"

#include <sys/time.h>

#include "platform/process/attention.h"
#include "platform/process/precise_clock.h"

namespace veltrano {
namespace {

void OnWakeup(int) { RaiseAttentionFromSignal(); }

}  // namespace

void LinuxPeriodicWakeup::Start(std::int64_t period_us) {
  // Stopping first puts the earlier action back, so that replaced_ saves that one again and not
  // OnWakeup.
  if (started_) Stop();
  struct sigaction wakeup {};
  wakeup.sa_handler = OnWakeup;
  wakeup.sa_flags = SA_RESTART;
  sigemptyset(&wakeup.sa_mask);
  ::sigaction(SIGALRM, &wakeup, &replaced_);
  itimerval period{};
  // The timer wants the microseconds below one second: 1'500'000 becomes 1 s and 500'000 us.
  period.it_interval.tv_sec = static_cast<time_t>(period_us / kMicrosecondsPerSecond);
  period.it_interval.tv_usec = static_cast<suseconds_t>(period_us % kMicrosecondsPerSecond);
  // A zero it_value would leave the timer disarmed.
  period.it_value = period.it_interval;
  ::setitimer(ITIMER_REAL, &period, nullptr);
  started_ = true;
}

void LinuxPeriodicWakeup::Stop() {
  if (!started_) return;
  // An all-zero value disarms the timer. This comes before the old action returns, because
  // SIGALRM's default action ends the process.
  itimerval none{};
  ::setitimer(ITIMER_REAL, &none, nullptr);
  ::sigaction(SIGALRM, &replaced_, nullptr);
  started_ = false;
}

}  // namespace veltrano
