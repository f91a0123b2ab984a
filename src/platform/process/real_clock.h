// The local time of day from the real-time clock (CLOCK_REALTIME in the local time zone), cut
// (not rounded) to whole hundredths: the get-time service of the run.
#pragma once

#include <ctime>

#include "platform/process/clock.h"

namespace veltrano {

class RealClock : public Clock {
 public:
  TimeOfDay ReadTimeOfDay() override;
};

// The time of day of a moment, in the local time zone, cut to whole hundredths.
TimeOfDay LocalTimeOfDay(const timespec& moment);

}  // namespace veltrano
