// SPDX-License-Identifier: GPL-3.0-or-later
// Test double of the Waiter: records every wait and ends it at once, as the script says, after
// running what the test wants to happen meanwhile (an input that changes, a key that arrives).
// With virtual time set, its clock stands until a wait with a deadline moves it there: a source
// that paces itself by the waiter's clock then sees exactly the moments it waited for, however
// loaded the machine.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/process/wait.h"

namespace veltrano {

struct WaitCall {
  std::optional<WaitClock::time_point> deadline;
  std::vector<int> fds;
  WaitClock::time_point at;  // when the wait began
};

class FakeWaiter : public Waiter {
 public:
  explicit FakeWaiter(WaitEnd end = WaitEnd::kAttention) : end_(end) {}

  WaitEnd WaitUntil(std::optional<WaitClock::time_point> deadline,
                    std::span<const int> fds) override {
    calls_.push_back({deadline, {fds.begin(), fds.end()}, Now()});
    if (meanwhile_) meanwhile_();
    if (virtual_now_ && deadline && *deadline > *virtual_now_) virtual_now_ = *deadline;
    return deadline || end_ != WaitEnd::kDeadline ? end_ : WaitEnd::kAttention;
  }

  void set_end(WaitEnd end) { end_ = end; }
  void set_meanwhile(std::function<void()> meanwhile) { meanwhile_ = std::move(meanwhile); }
  // From now on the clock stands at `start` and moves only to the deadlines waited for.
  void set_virtual_time(WaitClock::time_point start = WaitClock::now()) { virtual_now_ = start; }
  WaitClock::time_point Now() override { return virtual_now_ ? *virtual_now_ : WaitClock::now(); }
  const std::vector<WaitCall>& calls() const { return calls_; }

 private:
  WaitEnd end_;
  std::function<void()> meanwhile_;
  std::optional<WaitClock::time_point> virtual_now_;
  std::vector<WaitCall> calls_;
};

}  // namespace veltrano
