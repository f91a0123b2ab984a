// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/real_clock.h"

#include <chrono>
#include <cstdint>
#include <ctime>

namespace veltrano {

namespace {
constexpr long kNanosecondsPerHundredth = 10'000'000;
constexpr long kNanosecondsPerMicrosecond = 1'000;
constexpr int kLastSecondOfMinute = 59;
// struct tm counts years from 1900 and months from 0.
constexpr int kTmYearBase = 1900;
constexpr unsigned kTmMonthBase = 1;
}  // namespace

TimeOfDay LocalTimeOfDay(const timespec& moment) {
  std::tm local{};
  time_t seconds = moment.tv_sec;
  ::localtime_r(&seconds, &local);
  // Integer division cuts: 129'999'999 ns gives 12 hundredths. A leap second keeps its hundredths,
  // so 23:59:60.25 reads as 23:59:59.25.
  return {local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
          static_cast<int>(moment.tv_nsec / kNanosecondsPerHundredth)};
}

LocalTime PreciseLocalTime(const timespec& moment) {
  std::tm local{};
  time_t seconds = moment.tv_sec;
  ::localtime_r(&seconds, &local);
  std::int64_t microseconds = moment.tv_nsec / kNanosecondsPerMicrosecond;
  int second = local.tm_sec;
  // Here the fraction is replaced as well: 23:59:60.25 becomes 86'399'999'999, the last
  // microsecond of the day, and does not run into the next one.
  if (second > kLastSecondOfMinute) {
    second = kLastSecondOfMinute;
    microseconds = kMicrosecondsPerSecond - 1;
  }
  // A tm_year of 124 with tm_mon 1 is February 2024.
  const std::chrono::year_month_day date{
      std::chrono::year(local.tm_year + kTmYearBase),
      std::chrono::month(static_cast<unsigned>(local.tm_mon) + kTmMonthBase),
      std::chrono::day(static_cast<unsigned>(local.tm_mday))};
  // The LL constants make the sum 64 bits wide; a day's microseconds do not fit in 32.
  return {date, ((local.tm_hour * 60LL + local.tm_min) * 60LL + second) * kMicrosecondsPerSecond +
                    microseconds};
}

LocalTime RealPreciseClock::ReadLocalTime() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return PreciseLocalTime(now);
}

std::int64_t RealPreciseClock::ReadSteadyMicroseconds() {
  // CLOCK_MONOTONIC does not jump when the system time is set, so the difference of two readings
  // is a usable interval; a single reading says nothing about the time of day.
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kMicrosecondsPerSecond + now.tv_nsec / kNanosecondsPerMicrosecond;
}

TimeOfDay RealClock::ReadTimeOfDay() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return LocalTimeOfDay(now);
}

}  // namespace veltrano
