// SPDX-License-Identifier: GPL-3.0-or-later
// Test double of the precise clock: the local time and the steady count stand where the test
// puts them; Advance moves both, carrying the time of day over midnight into the next date.
#pragma once

#include <chrono>
#include <cstdint>

#include "formats/trace.h"
#include "platform/process/precise_clock.h"

namespace veltrano {

class FakePreciseClock : public PreciseClock {
 public:
  explicit FakePreciseClock(LocalTime now) : now_(now) {}
  LocalTime ReadLocalTime() override {
    ++reads_;
    return now_;
  }
  std::int64_t ReadSteadyMicroseconds() override { return steady_us_; }

  void Advance(std::int64_t microseconds) {
    steady_us_ += microseconds;
    now_.time_of_day_us += microseconds;
    while (now_.time_of_day_us >= kMicrosecondsPerDay) {
      now_.time_of_day_us -= kMicrosecondsPerDay;
      now_.date = std::chrono::sys_days(now_.date) + std::chrono::days(1);
    }
  }
  const LocalTime& now() const { return now_; }
  int reads() const { return reads_; }

 private:
  LocalTime now_;
  std::int64_t steady_us_ = 0;
  int reads_ = 0;
};

}  // namespace veltrano
