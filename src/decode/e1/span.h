// SPDX-License-Identifier: GPL-3.0-or-later
// A span: the two directions of one E1 tap, each its own Receiver, joined into the line
// signalling of its 30 channels in the monitor's own sense: forward a and b are the a and b bits
// of the forward direction, backward a and b those of the backward direction. A channel changes
// when one of its four bits does (the c and d bits are not signalling of R2 and are left out),
// once both directions have given its bits; a direction whose multiframe alignment is lost gives
// none until it is found again.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "decode/e1/receiver.h"

namespace veltrano::e1 {

using veltrano::Direction;
using veltrano::kDirections;

// The four signalling bits of a channel, each as the line carries it (1 = the bit is 1).
struct ChannelBits {
  bool forward_a = false;
  bool forward_b = false;
  bool backward_a = false;
  bool backward_b = false;
  friend bool operator==(const ChannelBits&, const ChannelBits&) = default;
};

// What happens on a span, timed in microseconds on the caller's scale.
struct SpanEvent {
  enum class Kind : std::uint8_t { kChannel, kAlarm, kPacketsLost, kPacketsReordered, kPacketFlag };
  Kind kind = Kind::kChannel;
  std::int64_t time_us = 0;
  int channel = 0;                            // kChannel: 1 to 30
  ChannelBits bits;                           // kChannel
  Direction direction = Direction::kForward;  // the others
  Alarm alarm{};                              // kAlarm
  bool active = false;                        // kAlarm, kPacketFlag: raised or cleared
  char flag = 0;                              // kPacketFlag: 'L' or 'R'
  std::int64_t count = 0;                     // kPacketsLost, kPacketsReordered
  friend bool operator==(const SpanEvent&, const SpanEvent&) = default;
};

// The alarm observation's payload of an event other than kChannel.
AlarmChange AlarmChangeOf(const SpanEvent& event);

// Joins the receivers' channel events into channel changes.
class SpanChannels {
 public:
  // The receiver event of direction at time_us; appends the span event it makes, if any.
  void Take(Direction direction, const ReceiverEvent& event, std::int64_t time_us,
            std::vector<SpanEvent>& out);

 private:
  std::array<std::array<int, kChannels + 1>, kDirections> abcd_ = [] {
    std::array<std::array<int, kChannels + 1>, kDirections> all{};
    for (auto& direction : all) direction.fill(-1);
    return all;
  }();
  std::array<int, kChannels + 1> shown_ = [] {
    std::array<int, kChannels + 1> all{};
    all.fill(-1);
    return all;
  }();
  std::array<std::int64_t, kChannels + 1> last_time_{};
};

}  // namespace veltrano::e1
