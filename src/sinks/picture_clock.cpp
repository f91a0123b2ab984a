// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/picture_clock.h"

#include "time/time_units.h"

namespace veltrano::analysis {

namespace chrono = std::chrono;

// For a dated input, integer division drops first_time's part of a day; an undated one keeps
// midnight_ at 0, leaving times unchanged.
PictureClock::PictureClock(const InputInfo& info, std::int64_t first_time) {
  if (!info.dated) return;
  const std::int64_t day = first_time / kMicrosecondsPerDay;
  midnight_ = day * kMicrosecondsPerDay;
  date_ = chrono::year_month_day{chrono::sys_days{chrono::days{day}}};
}

}  // namespace veltrano::analysis
