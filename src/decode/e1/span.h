// SPDX-License-Identifier: GPL-3.0-or-later
// A span: the two directions of one E1 tap, each its own Receiver, joined into the line
// signalling of its 30 channels in the monitor's own sense: forward a and b are the a and b bits
// of the forward direction, backward a and b those of the backward direction. A channel changes
// when one of its four a and b bits does, once both directions have given its bits; a direction
// whose multiframe alignment is lost gives none until it is found again. The c and d bits are
// no line signalling of R2: a change of them alone is none, but every change carries them as
// they stand. Its observations (core/observation.h) are timed in microseconds on the caller's
// scale (the sources': since 1970, UTC), a channel's of kind kLineBits with all four CAS bits
// known, an alarm's of kind kAlarm.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/observation.h"
#include "decode/e1/receiver.h"

namespace veltrano::e1 {

using veltrano::Direction;
using veltrano::kDirections;

// The alarm observation of a receiver's alarm event in direction at time_us.
Observation AlarmObservation(Direction direction, const ReceiverEvent& event, std::int64_t time_us);

// Joins the receivers' channel events into channel changes.
class SpanChannels {
 public:
  // The receiver event of direction at time_us; appends the observation it makes, if any.
  void Take(Direction direction, const ReceiverEvent& event, std::int64_t time_us,
            std::vector<Observation>& out);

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
