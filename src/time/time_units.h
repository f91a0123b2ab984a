// SPDX-License-Identifier: GPL-3.0-or-later
// The units of time every part counts in (microseconds, in 64 bits), and the time of day as the
// PC's clock gives it: whole hundredths.
#pragma once

#include <cstdint>

namespace veltrano {

inline constexpr std::int64_t kMicrosecondsPerMillisecond = 1000;
inline constexpr std::int64_t kMicrosecondsPerSecond = 1000 * kMicrosecondsPerMillisecond;
inline constexpr std::int64_t kMicrosecondsPerMinute = 60 * kMicrosecondsPerSecond;
inline constexpr std::int64_t kMicrosecondsPerHour = 60 * kMicrosecondsPerMinute;
inline constexpr std::int64_t kMicrosecondsPerDay = 24 * kMicrosecondsPerHour;
inline constexpr int kHundredthsPerSecond = 100;

// The local time of day of the real-time clock, cut to whole hundredths: what the operating
// system's get-time service gave the PC.
struct TimeOfDay {
  int hours = 0;       // 0 to 23
  int minutes = 0;     // 0 to 59
  int seconds = 0;     // 0 to 59
  int hundredths = 0;  // 0 to 99
};

}  // namespace veltrano
