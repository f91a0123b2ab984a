// SPDX-License-Identifier: GPL-3.0-or-later
// The times of one direction's octets: segments, each the stream octet where it begins and the
// time of that octet; an octet's time is its segment's plus the line rate's time of the octets
// between. A file of raw octets is one segment; a pseudowire starts one at every packet that
// came, so that the capture's clock keeps the line's times from drifting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace veltrano::e1 {

// The segments kept: the receiver reports events a few frames behind the last octet fed, never
// further back than a pseudowire's last few packets.
inline constexpr std::size_t kTimelineSegments = 64;

class OctetTimeline {
 public:
  // The octets from first_octet on began at first_time_ns (ns since 1970); without a time they
  // follow on at the line's rate (the very first then at 0).
  void Mark(std::int64_t first_octet, std::optional<std::int64_t> first_time_ns);
  bool empty() const { return segments_.empty(); }
  // The time of a stream octet in microseconds (rounded down), by the last segment that begins
  // at or before it (the first when none does). Not empty.
  std::int64_t TimeUs(std::int64_t octet) const;

 private:
  struct Segment {
    std::int64_t first_octet;
    std::int64_t first_time_ns;
  };
  std::deque<Segment> segments_;
};

}  // namespace veltrano::e1
