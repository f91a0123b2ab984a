// SPDX-License-Identifier: GPL-3.0-or-later
// The local date and time of day to the microsecond, for recordings, and a steady count of
// microseconds for pacing what must not happen more often than a given period. The run's own
// clock (platform/process/clock.h) stays as it is: whole hundredths, no date.
#pragma once

#include <chrono>
#include <cstdint>

#include "time/time_units.h"

namespace veltrano {

struct LocalTime {
  std::chrono::year_month_day date;
  std::int64_t time_of_day_us = 0;  // microseconds since local midnight, 0 to a day less one
  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

class PreciseClock {
 public:
  virtual ~PreciseClock() = default;
  // A fresh reading of the local date and time at every call; never waits.
  virtual LocalTime ReadLocalTime() = 0;
  // Microseconds from some fixed moment, never going back (not the time of day).
  virtual std::int64_t ReadSteadyMicroseconds() = 0;
};

}  // namespace veltrano
