// SPDX-License-Identifier: GPL-3.0-or-later
// The status port double: the scripted bytes, one per read.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "doubles/scripted_readings.h"
#include "platform/ports/status_port.h"

namespace veltrano {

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
