#include "platform/process/wait.h"

#include <poll.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstddef>

#include "platform/process/attention.h"

namespace veltrano {
namespace {

// The attention pipe, the terminal and the most descriptors a source waits on (four GPIO lines).
constexpr std::size_t kMaxSourceFds = 4;
constexpr std::size_t kOwnFds = 2;

timespec ToTimespec(std::chrono::nanoseconds span) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  return {static_cast<time_t>(seconds.count()), static_cast<long>((span - seconds).count())};
}

class LinuxWaiter : public Waiter {
 public:
  LinuxWaiter() { ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(kWaitTimerSlack.count())); }

  WaitEnd WaitUntil(std::optional<WaitClock::time_point> deadline,
                    std::span<const int> fds) override {
    pollfd set[kOwnFds + kMaxSourceFds];
    set[0] = {AttentionWakeupFd(), POLLIN, 0};
    set[1] = {AttentionInputFd(), POLLIN, 0};
    nfds_t count = kOwnFds;
    for (int fd : fds) {
      if (count == std::size(set)) break;
      set[count++] = {fd, POLLIN | POLLPRI, 0};
    }
    while (true) {
      if (g_keyboard_attention) return WaitEnd::kAttention;
      timespec timeout{};
      if (deadline) {
        const auto left = *deadline - WaitClock::now();
        if (left <= WaitClock::duration::zero()) return WaitEnd::kDeadline;
        timeout = ToTimespec(StretchToAsk(left));
      }
      const int ready = ::ppoll(set, count, deadline ? &timeout : nullptr, nullptr);
      if (ready < 0 && errno != EINTR) return WaitEnd::kDeadline;  // nothing to wait with
      if (ready <= 0) continue;  // a signal or a stretch ended: decided at the top
      // A descriptor of our own that is no longer open is left out from now on.
      for (nfds_t i = 0; i < kOwnFds; ++i) {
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
    }
  }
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
