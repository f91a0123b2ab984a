// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ports/line_levels.h"

namespace veltrano {
namespace {
constexpr unsigned Bit(bool level, int position) { return (level ? 1u : 0u) << position; }
}  // namespace

// Only forward a is inverted, so four low lines give 0x80 and not 0; with all four high the byte
// is 0x70.
std::uint8_t ComposeStatusByte(LineLevels levels) {
  return static_cast<std::uint8_t>(
      Bit(!levels.forward_a, kForwardABit) | Bit(levels.forward_b, kForwardBBit) |
      Bit(levels.backward_a, kBackwardABit) | Bit(levels.backward_b, kBackwardBBit));
}

}  // namespace veltrano
