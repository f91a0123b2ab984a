// SPDX-License-Identifier: GPL-3.0-or-later
// The local time of day from the real-time clock (CLOCK_REALTIME in the local time zone), cut
// (not rounded) to whole hundredths: the get-time service of the run.
#pragma once

#include <ctime>

#include "platform/process/clock.h"
#include "platform/process/precise_clock.h"

namespace veltrano {

class RealClock : public Clock {
 public:
  TimeOfDay ReadTimeOfDay() override;
};

// The time of day of a moment, in the local time zone, cut to whole hundredths.
TimeOfDay LocalTimeOfDay(const timespec& moment);

// The local date and time to the microsecond from CLOCK_REALTIME, the steady count from
// CLOCK_MONOTONIC.
class RealPreciseClock : public PreciseClock {
 public:
  LocalTime ReadLocalTime() override;
  std::int64_t ReadSteadyMicroseconds() override;
};

// The local date and time of a moment, cut to whole microseconds. A leap second (tm_sec 60) is
// held at the last microsecond of its minute, so that times never leave their day.
LocalTime PreciseLocalTime(const timespec& moment);

}  // namespace veltrano
