// The status register of the parallel port, or whatever stands in for it: the byte whose bits
// 7 to 4 carry the four signalling inputs, exactly as a PC parallel port presents it (bit 7, the
// BUSY input, inverted against its pin).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ports/scripted_readings.h"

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
class DeviceLost : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Test double: returns the scripted bytes one per read; the last one stands still.
class FakeStatusPort : public StatusPort {
 public:
  explicit FakeStatusPort(std::vector<std::uint8_t> values) : values_(std::move(values)) {}
  std::uint8_t ReadStatusPort() override { return values_.Next(); }
  int reads() const { return values_.calls(); }

 private:
  ScriptedReadings<std::uint8_t> values_;
};

}  // namespace veltrano
