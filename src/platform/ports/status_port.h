// SPDX-License-Identifier: GPL-3.0-or-later
// The status register of the parallel port, or whatever stands in for it: the byte whose bits
// 7 to 4 carry the four signalling inputs, exactly as a PC parallel port presents it (bit 7, the
// BUSY input, inverted against its pin).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"

namespace veltrano {

class StatusPort {
 public:
  virtual ~StatusPort() = default;
  // The register's current value. While the inputs stand as the previous read found them, the
  // read may wait until they can have changed, a key arrives (the key test must see it at once)
  // or a short period ends; it then returns the value as it stands. A source that has lost its
  // device (a USB adapter unplugged) throws DeviceLost.
  virtual std::uint8_t ReadStatusPort() = 0;
};

// The device behind a StatusPort went away during a run.
class DeviceLost : public DeviceError {
 public:
  using DeviceError::DeviceError;
};

}  // namespace veltrano
