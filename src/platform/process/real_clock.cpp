#include "platform/process/real_clock.h"

namespace veltrano {

namespace {
constexpr long kNanosecondsPerHundredth = 10'000'000;
}

TimeOfDay LocalTimeOfDay(const timespec& moment) {
  std::tm local{};
  time_t seconds = moment.tv_sec;
  ::localtime_r(&seconds, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
          static_cast<int>(moment.tv_nsec / kNanosecondsPerHundredth)};
}

TimeOfDay RealClock::ReadTimeOfDay() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return LocalTimeOfDay(now);
}

}  // namespace veltrano
