// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port double: scripted readings of the modem-status lines.
#pragma once

#include <utility>
#include <vector>

#include "doubles/scripted_readings.h"
#include "platform/ports/serial_port.h"

namespace veltrano {

// Test double: returns the scripted readings one per call; the last one stands still.
class FakeModemLines : public ModemLines {
 public:
  explicit FakeModemLines(std::vector<ModemBits> readings) : readings_(std::move(readings)) {}
  ModemBits GetModemBits() override { return readings_.Next(); }
  int calls() const { return readings_.calls(); }

 private:
  ScriptedReadings<ModemBits> readings_;
};

}  // namespace veltrano
