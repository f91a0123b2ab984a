// SPDX-License-Identifier: GPL-3.0-or-later
// The clock of the pictures and dumps of an input: its times from the midnight of its first
// change's date.
#pragma once

#include <chrono>
#include <cstdint>

#include "diagram/picture_collector.h"
#include "formats/input_info.h"

namespace veltrano::analysis {

// Times of the analysis (microseconds since the midnight of day 0, day 0 being 1970-01-01 in a
// dated input) on the picture's clock: from the midnight of the first change's date.
class PictureClock {
 public:
  PictureClock(const InputInfo& info, std::int64_t first_time);
  diagram::Micros operator()(std::int64_t time) const { return time - midnight_; }
  const std::chrono::year_month_day& date() const { return date_; }  // not ok() when undated

 private:
  std::int64_t midnight_ = 0;
  std::chrono::year_month_day date_{};
};

}  // namespace veltrano::analysis
