// The four lanes of a picture or a waveform dump: the signalling bits of a LineCode as the line
// carries them. Forward a is inverted on the port (status bit 7, LineCode bit 3) and is turned
// back to its true level here; the other three bits are taken as they are.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "monitor/code_tables.h"

namespace veltrano::diagram {

enum class Lane { kForwardA, kForwardB, kBackwardA, kBackwardB };
inline constexpr int kLaneCount = 4;
inline constexpr std::array<Lane, kLaneCount> kLanes = {Lane::kForwardA, Lane::kForwardB,
                                                        Lane::kBackwardA, Lane::kBackwardB};

// The LineCode of a status byte as the port presents it: its upper four bits.
inline constexpr std::uint8_t kLineCodeMask = 0xF0;
inline constexpr int kLineCodeShift = 4;
constexpr LineCode LineCodeOfStatus(std::uint8_t status) {
  return (status & kLineCodeMask) >> kLineCodeShift;
}

// The bit of each lane in a LineCode, and whether the port presents it inverted.
struct LaneBit {
  Lane lane;
  int code_bit;
  bool inverted;
  std::string_view short_name;  // the wire's name in a dump and the lane's label
  std::string_view long_name;
};
inline constexpr std::array<LaneBit, kLaneCount> kLaneBits = {{
    {Lane::kForwardA, 3, true, "fa", "forward a"},
    {Lane::kForwardB, 2, false, "fb", "forward b"},
    {Lane::kBackwardA, 1, false, "ba", "backward a"},
    {Lane::kBackwardB, 0, false, "bb", "backward b"},
}};

// The true level (1 high, 0 low) of a lane under a LineCode.
constexpr int LaneLevel(LineCode code, Lane lane) {
  const LaneBit& bit = kLaneBits[static_cast<int>(lane)];
  const int raw = (code >> bit.code_bit) & 1;
  return bit.inverted ? 1 - raw : raw;
}

}  // namespace veltrano::diagram
