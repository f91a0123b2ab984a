// The local time of day of the real-time clock, cut to whole hundredths: what the operating
// system's get-time service gave the PC.
#pragma once

namespace veltrano {

struct TimeOfDay {
  int hours = 0;       // 0 to 23
  int minutes = 0;     // 0 to 59
  int seconds = 0;     // 0 to 59
  int hundredths = 0;  // 0 to 99
};

class Clock {
 public:
  virtual ~Clock() = default;
  // A fresh reading at every call; never waits.
  virtual TimeOfDay ReadTimeOfDay() = 0;
};

}  // namespace veltrano
