// SPDX-License-Identifier: GPL-3.0-or-later
// The four lanes of a picture or a waveform dump: the signalling bits of a LineCode as the line
// carries them (BitsOf: forward a turned back to its true level).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/line_code.h"

namespace veltrano::diagram {

enum class Lane { kForwardA, kForwardB, kBackwardA, kBackwardB };
inline constexpr int kLaneCount = 4;
inline constexpr std::array<Lane, kLaneCount> kLanes = {Lane::kForwardA, Lane::kForwardB,
                                                        Lane::kBackwardA, Lane::kBackwardB};

// The names of each lane.
struct LaneBit {
  Lane lane;
  std::string_view short_name;  // the wire's name in a dump and the lane's label
  std::string_view long_name;
};
inline constexpr std::array<LaneBit, kLaneCount> kLaneBits = {{
    {Lane::kForwardA, "fa", "forward a"},
    {Lane::kForwardB, "fb", "forward b"},
    {Lane::kBackwardA, "ba", "backward a"},
    {Lane::kBackwardB, "bb", "backward b"},
}};

// The true level (1 high, 0 low) of a lane under a LineCode.
constexpr int LaneLevel(LineCode code, Lane lane) {
  const SignallingBits bits = BitsOf(code);
  switch (lane) {
    case Lane::kForwardA:
      return bits.forward_a;
    case Lane::kForwardB:
      return bits.forward_b;
    case Lane::kBackwardA:
      return bits.backward_a;
    case Lane::kBackwardB:
      return bits.backward_b;
  }
  return 0;
}

}  // namespace veltrano::diagram
