// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/e1/octet_timeline.h"

#include "decode/e1/frame_rules.h"

namespace veltrano::e1 {

// Keeps a bounded run of anchors, octet number to time, that Mark appends and TimeUs searches from
// the newest back. TimeUs reads the front unchecked, so a Mark must come first.
void OctetTimeline::Mark(std::int64_t first_octet, std::optional<std::int64_t> first_time_ns) {
  if (!first_time_ns && !segments_.empty()) return;
  segments_.push_back({first_octet, first_time_ns.value_or(0)});
  if (segments_.size() > kTimelineSegments) segments_.pop_front();
}

std::int64_t OctetTimeline::TimeUs(std::int64_t octet) const {
  const Segment* segment = &segments_.front();
  for (auto it = segments_.rbegin(); it != segments_.rend(); ++it) {
    if (it->first_octet <= octet) {
      segment = &*it;
      break;
    }
  }
  const std::int64_t ns =
      segment->first_time_ns + (octet - segment->first_octet) * kFrameNanoseconds / kFrameOctets;
  // Division truncates toward zero, so negative times are rounded down by hand: -1500 ns gives
  // -(2499 / 1000) = -2.
  return ns >= 0 ? ns / 1000 : -((-ns + 999) / 1000);
}

}  // namespace veltrano::e1
