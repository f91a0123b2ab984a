// SPDX-License-Identifier: GPL-3.0-or-later
// The clock double: the time of day stands where the test puts it.
#pragma once

#include "platform/process/clock.h"

namespace veltrano {

// Test double: the time stands where the test puts it.
class FakeClock : public Clock {
 public:
  explicit FakeClock(TimeOfDay now = {}) : now_(now) {}
  TimeOfDay ReadTimeOfDay() override {
    ++reads_;
    return now_;
  }
  void Set(TimeOfDay now) { now_ = now; }
  int reads() const { return reads_; }

 private:
  TimeOfDay now_;
  int reads_ = 0;
};

}  // namespace veltrano
