// SPDX-License-Identifier: GPL-3.0-or-later
// The run's clock: the local time of day cut to whole hundredths (TimeOfDay), what the
// operating system's get-time service gave the PC.
#pragma once

#include "time/time_units.h"

namespace veltrano {

class Clock {
 public:
  virtual ~Clock() = default;
  // A fresh reading at every call; never waits.
  virtual TimeOfDay ReadTimeOfDay() = 0;
};

}  // namespace veltrano
