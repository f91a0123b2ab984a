// The sources of the status byte that read four separate signalling lines of today's hardware:
// the modem-status inputs of a serial port ("serial:DEVICE") and four GPIO lines of a GPIO chip
// ("gpio:CHIP:FA,FB,BA,BB"). The machine asks here first for the VELTRANO_PORT value it was given.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/status_port.h"

namespace veltrano {

// The setting that chooses the source, and the prefixes of the values handled here.
inline constexpr std::string_view kPortSettingName = "VELTRANO_PORT";
inline constexpr std::string_view kSerialPrefix = "serial:";
inline constexpr std::string_view kGpioPrefix = "gpio:";

// A serial or gpio setting that is malformed, or whose device cannot be opened: the text is one
// line for standard error that names the device, the setting and what to do. It refuses the
// start; no run has begun.
class LineSourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The start-up line for a device that could not be opened, or is not the kind of device its
// setting names: "cannot open DEVICE (VELTRANO_PORT=VALUE): REASON; ADVICE", without the advice
// part when there is none.
std::string DeviceOpenMessage(std::string_view device, std::string_view setting_value,
                              std::string_view reason, std::string_view advice);

// The status port for a "serial:" or "gpio:" value, opened and ready for the whole run; nullptr
// for any other value, which the caller handles. Throws LineSourceError.
std::unique_ptr<StatusPort> OpenLineSource(std::string_view setting_value);

}  // namespace veltrano
