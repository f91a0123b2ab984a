// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/input_info.h"

#include "time/time_units.h"

namespace veltrano::analysis {

std::optional<std::int32_t> InputInfo::UtcOffsetAt(std::int64_t time) const {
  if (utc_offsets.empty()) return std::nullopt;
  // Going back from the last entry finds the latest one at or before time, which needs the entries
  // in ascending order.
  for (auto at = utc_offsets.rbegin(); at != utc_offsets.rend(); ++at) {
    if (at->time <= time) return at->offset_s;
  }
  // A time before the first entry takes the first offset.
  return utc_offsets.front().offset_s;
}

std::int64_t InputInfo::LocalTime(std::int64_t time) const {
  if (utc_offsets.empty()) return time;
  return time + static_cast<std::int64_t>(*UtcOffsetAt(time) - utc_offsets.front().offset_s) *
                    kMicrosecondsPerSecond;
}

}  // namespace veltrano::analysis
