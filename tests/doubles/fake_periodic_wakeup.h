// SPDX-License-Identifier: GPL-3.0-or-later
// Test double of the periodic wake-up: no signal, only the periods started and whether the
// wake-ups stand.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/process/periodic_wakeup.h"

namespace veltrano {

class FakePeriodicWakeup : public PeriodicWakeup {
 public:
  void Start(std::int64_t period_us) override {
    periods.push_back(period_us);
    running = true;
  }
  void Stop() override { running = false; }

  std::vector<std::int64_t> periods;  // each Start's
  bool running = false;
};

}  // namespace veltrano
