// The status byte from four GPIO input lines of a GPIO chip
// (VELTRANO_PORT=gpio:CHIP:FA,FB,BA,BB, the lines of forward a, forward b, backward a and
// backward b by their offsets on the chip), read together through one request that is held for
// the whole run. LineReader is the kernel interface, so that a test double can stand in.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ports/port_setting.h"
#include "platform/ports/status_port.h"

namespace veltrano {

// One reading of the four lines, in the order of the setting (1 = high), or the errno of a
// failed read.
struct LineValues {
  std::array<int, kSignallingLineCount> values{};
  int error = 0;
};

class LineReader {
 public:
  virtual ~LineReader() = default;
  // The current values of the four requested lines, at once; never waits.
  virtual LineValues GetValues() = 0;
};

class GpioStatusPort : public StatusPort {
 public:
  // chip names the device in the DeviceLost text.
  GpioStatusPort(std::unique_ptr<LineReader> lines, std::string chip);
  std::uint8_t ReadStatusPort() override;

 private:
  std::unique_ptr<LineReader> lines_;
  std::string chip_;
};

// Opens the chip and requests the four lines as inputs with pull-downs (plain inputs where the
// kernel cannot set a bias), for as long as the reader lives. setting_value is the whole
// VELTRANO_PORT value, for the messages. Throws SettingsError when the chip is missing or not
// permitted, an offset is beyond its lines, or a line is held by another program.
std::unique_ptr<LineReader> OpenGpioLines(const GpioSetting& setting,
                                          std::string_view setting_value);

}  // namespace veltrano
