// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/wait.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/process/attention.h"

namespace veltrano {
namespace {

// The attention pipe, the terminal, the deadline's timer and the most descriptors a source waits
// on (four GPIO lines).
constexpr std::size_t kMaxSourceFds = 4;
constexpr std::size_t kOwnFds = 3;
constexpr std::size_t kTimerEntry = 2;

timespec ToTimespec(std::chrono::nanoseconds span) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  return {static_cast<time_t>(seconds.count()), static_cast<long>((span - seconds).count())};
}

// A deadline is waited for on a timerfd set to the moment itself: its timer carries no slack of
// its own, unlike ppoll's timeout (which the kernel may end late by 0.1 % of its length, 0.5 %
// for a niced process), so one wake-up serves however long the wait. Without a timerfd the
// deadline is ppoll's, in stretches (StretchToAsk).
class LinuxWaiter : public Waiter {
 public:
  LinuxWaiter() : timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(kWaitTimerSlack.count()));
  }
  ~LinuxWaiter() override {
    if (timer_ >= 0) ::close(timer_);
  }
  LinuxWaiter(const LinuxWaiter&) = delete;
  LinuxWaiter& operator=(const LinuxWaiter&) = delete;

  WaitEnd WaitUntil(std::optional<WaitClock::time_point> deadline,
                    std::span<const int> fds) override {
    pollfd set[kOwnFds + kMaxSourceFds];
    set[0] = {AttentionWakeupFd(), POLLIN, 0};
    set[1] = {AttentionInputFd(), POLLIN, 0};
    set[kTimerEntry] = {-1, POLLIN, 0};
    nfds_t count = kOwnFds;
    for (int fd : fds) {
      if (count == std::size(set)) break;
      set[count++] = {fd, POLLIN | POLLPRI, 0};
    }
    while (true) {
      if (g_keyboard_attention) return WaitEnd::kAttention;
      timespec timeout{};
      bool timed = false;
      if (deadline) {
        const auto left = *deadline - WaitClock::now();
        if (left <= WaitClock::duration::zero()) return WaitEnd::kDeadline;
        if (SetTimer(*deadline)) {
          set[kTimerEntry].fd = timer_;
        } else {
          timeout = ToTimespec(StretchToAsk(left));
          timed = true;
        }
      }
      const int ready = ::ppoll(set, count, timed ? &timeout : nullptr, nullptr);
      if (ready < 0 && errno != EINTR) return WaitEnd::kDeadline;  // nothing to wait with
      if (ready <= 0) continue;  // a signal or a stretch ended: decided at the top
      // A descriptor of our own that is no longer open is left out from now on.
      for (nfds_t i = 0; i < kTimerEntry; ++i) {
        if (set[i].revents & POLLNVAL) set[i].fd = -1;
      }
      // Input on the terminal is for the key test, whether or not its signal has come yet.
      if (set[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        g_keyboard_attention = 1;
        return WaitEnd::kAttention;
      }
      for (nfds_t i = kOwnFds; i < count; ++i) {
        if (set[i].revents != 0) return WaitEnd::kReady;
      }
      // The pipe alone: a byte left behind by a signal whose attention the keyboard has taken
      // since. Emptied, and the flag looked at again: a signal in between raises it first.
      if (set[0].revents != 0) DrainAttentionWakeup();
      // The timer: the deadline has come, which the top sees (setting it again clears it).
    }
  }

 private:
  // Sets the timer to go off at the deadline; false when there is no timer to set.
  bool SetTimer(WaitClock::time_point deadline) {
    if (timer_ < 0) return false;
    itimerspec at{};
    at.it_value = ToTimespec(deadline.time_since_epoch());
    return ::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &at, nullptr) == 0;
  }

  int timer_;
};

}  // namespace

std::chrono::nanoseconds StretchToAsk(std::chrono::nanoseconds left) {
  if (left <= kPreciseStretch) return left;
  return left - left / kEarlyDivisor;
}

Waiter& SystemWaiter() {
  static LinuxWaiter waiter;
  return waiter;
}

}  // namespace veltrano
