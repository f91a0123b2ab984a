// SPDX-License-Identifier: GPL-3.0-or-later
// The two SAToP pseudowires of a span, from a capture's frames to the span decoder: each
// direction's packets put back in order (decode/e1/satop.h), their octets fed with the time of
// their first, all ones in place of the octets of a packet whose L flag says that the attachment
// circuit has failed, and the pseudowires' own events (the L and R flags raised and cleared, the
// packets lost and reordered) added at their times. A pure function of the frames given.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "decode/e1/satop.h"
#include "decode/e1/span.h"
#include "decode/e1/span_decoder.h"

namespace veltrano::e1 {

class PseudowirePair {
 public:
  // The pseudowires by their UDP destination ports.
  PseudowirePair(std::uint16_t forward_port, std::uint16_t backward_port)
      : ports_{forward_port, backward_port} {}
  std::uint16_t port(Direction direction) const { return ports_[static_cast<int>(direction)]; }

  // A captured frame of link_type at time_us: a packet of one of the two pseudowires goes to
  // decoder, anything else is passed over.
  void Take(std::span<const std::uint8_t> frame, int link_type, std::int64_t time_us,
            SpanDecoder& decoder);
  // The end of the capture: what the reorder windows still hold goes to decoder.
  void Finish(SpanDecoder& decoder);

 private:
  void Deliver(int d, std::int64_t time_us, SpanDecoder& decoder);
  void Flag(Direction direction, char flag, bool on, std::int64_t time_us, bool& shown,
            SpanDecoder& decoder);
  void Count(Direction direction, AlarmKind kind, std::int64_t now, std::int64_t& shown,
             std::int64_t time_us, SpanDecoder& decoder);

  std::array<std::uint16_t, kDirections> ports_;
  PseudowireOrder order_[kDirections];
  std::vector<PseudowireOrder::Piece> pieces_;
  std::vector<std::uint8_t> filler_;
  bool local_[kDirections] = {false, false};
  bool remote_[kDirections] = {false, false};
  std::int64_t lost_[kDirections] = {0, 0};
  std::int64_t reordered_[kDirections] = {0, 0};
  std::int64_t last_time_us_ = 0;  // the capture time of the last packet taken: the end's
};

}  // namespace veltrano::e1
