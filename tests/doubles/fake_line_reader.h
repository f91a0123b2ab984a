// SPDX-License-Identifier: GPL-3.0-or-later
// The GPIO lines double: scripted readings of the four lines.
#pragma once

#include <utility>
#include <vector>

#include "doubles/scripted_readings.h"
#include "platform/ports/gpio_port.h"

namespace veltrano {

// Test double: returns the scripted readings one per call; the last one stands still.
class FakeLineReader : public LineReader {
 public:
  explicit FakeLineReader(std::vector<LineValues> readings) : readings_(std::move(readings)) {}
  LineValues GetValues() override { return readings_.Next(); }
  int calls() const { return readings_.calls(); }

 private:
  ScriptedReadings<LineValues> readings_;
};

}  // namespace veltrano
