// SPDX-License-Identifier: GPL-3.0-or-later
// The status byte that a source with four separate signalling lines hands to the run: the byte a
// PC parallel port would present with the same four lines on its status pins, so that the code
// tables and everything after the port read hold unchanged. Every such source composes its byte
// here and nowhere else.
#pragma once

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/observation.h"
#include "platform/ports/status_port.h"

namespace veltrano {

// The levels of the four signalling lines; true is asserted (high), a 1 on its pin.
struct LineLevels {
  bool forward_a = false;
  bool forward_b = false;
  bool backward_a = false;
  bool backward_b = false;
};

// Status bits of the port's four signalling pins, as core/observation.h names them.
inline constexpr int kForwardABit = std::countr_zero(kForwardAStatusBit);
inline constexpr int kForwardBBit = std::countr_zero(kForwardBStatusBit);
inline constexpr int kBackwardABit = std::countr_zero(kBackwardAStatusBit);
inline constexpr int kBackwardBBit = std::countr_zero(kBackwardBStatusBit);

// The byte as the port presents it: forward a on bit 7, inverted as the BUSY input is; forward b
// on bit 6, backward a on bit 5, backward b on bit 4, each as its level; the low four bits 0.
std::uint8_t ComposeStatusByte(LineLevels levels);

// One reading of a source's lines: `read` returns a reading with the errno of a failed read in
// its `error`. An interrupted read is repeated; any other failure means that the device went away
// (a USB adapter unplugged): DeviceLost says "DEVICE went away: REASON".
template <typename Read>
auto ReadFromDevice(Read read, std::string_view kind, const std::string& name) {
  auto reading = read();
  while (reading.error == EINTR) reading = read();
  if (reading.error != 0) {
    throw DeviceLost(std::string(kind) + ' ' + name +
                     " went away: " + std::strerror(reading.error));
  }
  return reading;
}

}  // namespace veltrano
