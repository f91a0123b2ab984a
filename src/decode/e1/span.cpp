// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/e1/span.h"

#include <algorithm>

namespace veltrano::e1 {

// The receiver's nibble is the observations' (a in bit 3 to d in bit 0).
static_assert(kBitA == kCasA && kBitB == kCasB);

Observation AlarmObservation(Direction direction, const ReceiverEvent& event,
                             std::int64_t time_us) {
  return Observation::OfAlarm(
      time_us, {event.alarm, direction, static_cast<std::uint16_t>(event.active ? 1 : 0)});
}

void SpanChannels::Take(Direction direction, const ReceiverEvent& event, std::int64_t time_us,
                        std::vector<Observation>& out) {
  if (event.kind != ReceiverEvent::Kind::kChannel) return;
  const int channel = event.channel;
  abcd_[static_cast<int>(direction)][channel] = event.abcd;
  const int forward = abcd_[0][channel];
  const int backward = abcd_[1][channel];
  if (forward < 0 || backward < 0) return;
  // A change is one of the a and b bits of both directions: c and d are carried, not watched.
  const int shown = ((forward & kCasAB) << 2) | (backward & kCasAB);
  if (shown == shown_[channel]) return;
  shown_[channel] = shown;
  // The two directions are timed apart (a pseudowire's packets): a channel's changes never go
  // back in time.
  const std::int64_t time = std::max(time_us, last_time_[channel]);
  last_time_[channel] = time;
  out.push_back(Observation::OfLine(
      time, {static_cast<std::uint8_t>(forward), static_cast<std::uint8_t>(backward), kCasAll, 0},
      static_cast<std::uint8_t>(channel)));
}

}  // namespace veltrano::e1
