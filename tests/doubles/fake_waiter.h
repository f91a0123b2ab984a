// SPDX-License-Identifier: GPL-3.0-or-later
// Test double of the Waiter: records every wait and ends it at once, as the script says, after
// running what the test wants to happen meanwhile (an input that changes, a key that arrives).
// With sleep_until_deadline set it lets the real time pass up to the deadline first, for the
// sources that read the steady clock themselves.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <thread>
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
    calls_.push_back({deadline, {fds.begin(), fds.end()}, WaitClock::now()});
    if (meanwhile_) meanwhile_();
    if (sleep_until_deadline_ && deadline) std::this_thread::sleep_until(*deadline);
    return deadline || end_ != WaitEnd::kDeadline ? end_ : WaitEnd::kAttention;
  }

  void set_end(WaitEnd end) { end_ = end; }
  void set_meanwhile(std::function<void()> meanwhile) { meanwhile_ = std::move(meanwhile); }
  void set_sleep_until_deadline(bool on) { sleep_until_deadline_ = on; }
  const std::vector<WaitCall>& calls() const { return calls_; }

 private:
  WaitEnd end_;
  std::function<void()> meanwhile_;
  bool sleep_until_deadline_ = false;
  std::vector<WaitCall> calls_;
};

}  // namespace veltrano
