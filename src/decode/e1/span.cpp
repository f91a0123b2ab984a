// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/e1/span.h"

#include <algorithm>
#include <string>

namespace veltrano::e1 {

std::string_view AlarmName(Alarm alarm) {
  switch (alarm) {
    case Alarm::kFrameAlignmentLost:
      return "frame-alignment-lost";
    case Alarm::kMultiframeAlignmentLost:
      return "multiframe-alignment-lost";
    case Alarm::kAis:
      return "ais";
    case Alarm::kRemoteAlarm:
      return "remote-alarm";
    case Alarm::kRemoteMultiframeAlarm:
      return "remote-multiframe-alarm";
  }
  return "alarm";
}

std::string_view DirectionName(Direction direction) {
  return direction == Direction::kForward ? "forward" : "backward";
}

std::string_view PacketFlagName(char flag) {
  return flag == 'L' ? "pseudowire-local-failure" : "pseudowire-remote-failure";
}

std::string DescribeSpanEvent(const SpanEvent& event) {
  std::string text;
  switch (event.kind) {
    case SpanEvent::Kind::kChannel:
      return "channel " + std::to_string(event.channel);
    case SpanEvent::Kind::kAlarm:
      text = std::string(AlarmName(event.alarm)) + " " +
             std::string(DirectionName(event.direction)) + " " +
             std::string(event.active ? kRaisedWord : kClearedWord);
      break;
    case SpanEvent::Kind::kPacketsLost:
      text = std::string(kPacketsLostWord) + " " + std::string(DirectionName(event.direction)) +
             " " + std::to_string(event.count);
      break;
    case SpanEvent::Kind::kPacketsReordered:
      text = std::string(kPacketsReorderedWord) + " " +
             std::string(DirectionName(event.direction)) + " " + std::to_string(event.count);
      break;
    case SpanEvent::Kind::kPacketFlag:
      text = std::string(PacketFlagName(event.flag)) + " " +
             std::string(DirectionName(event.direction)) + " " +
             std::string(event.active ? kRaisedWord : kClearedWord);
      break;
  }
  return text;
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
