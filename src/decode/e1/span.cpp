// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/e1/span.h"

#include <algorithm>

namespace veltrano::e1 {

AlarmChange AlarmChangeOf(const SpanEvent& event) {
  switch (event.kind) {
    case SpanEvent::Kind::kChannel:
      break;
    case SpanEvent::Kind::kAlarm:
      return {event.alarm, event.direction, static_cast<std::uint16_t>(event.active ? 1 : 0)};
    case SpanEvent::Kind::kPacketsLost:
      return {AlarmKind::kPacketsLost, event.direction, static_cast<std::uint16_t>(event.count)};
    case SpanEvent::Kind::kPacketsReordered:
      return {AlarmKind::kPacketsReordered, event.direction,
              static_cast<std::uint16_t>(event.count)};
    case SpanEvent::Kind::kPacketFlag:
      return {event.flag == 'L' ? AlarmKind::kPseudowireLocalFailure
                                : AlarmKind::kPseudowireRemoteFailure,
              event.direction, static_cast<std::uint16_t>(event.active ? 1 : 0)};
  }
  return {};
}

void SpanChannels::Take(Direction direction, const ReceiverEvent& event, std::int64_t time_us,
                        std::vector<SpanEvent>& out) {
  if (event.kind != ReceiverEvent::Kind::kChannel) return;
  const int channel = event.channel;
  abcd_[static_cast<int>(direction)][channel] = event.abcd;
  const int forward = abcd_[0][channel];
  const int backward = abcd_[1][channel];
  if (forward < 0 || backward < 0) return;
  // The a and b bits of both directions: the c and d bits carry nothing here.
  const int shown = ((forward >> 2) << 2) | (backward >> 2);
  if (shown == shown_[channel]) return;
  shown_[channel] = shown;
  SpanEvent change;
  change.kind = SpanEvent::Kind::kChannel;
  // The two directions are timed apart (a pseudowire's packets): a channel's changes never go
  // back in time.
  change.time_us = std::max(time_us, last_time_[channel]);
  last_time_[channel] = change.time_us;
  change.channel = channel;
  change.bits = {(forward & kBitA) != 0, (forward & kBitB) != 0, (backward & kBitA) != 0,
                 (backward & kBitB) != 0};
  out.push_back(change);
}

}  // namespace veltrano::e1
