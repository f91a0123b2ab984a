// The sources of the status byte that read four separate signalling lines of today's hardware:
// the modem-status inputs of a serial port ("serial:DEVICE") and four GPIO lines of a GPIO chip
// ("gpio:CHIP:FA,FB,BA,BB"). The machine asks here first for the VELTRANO_PORT value it was given.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/process/settings.h"
#include "platform/ports/status_port.h"

namespace veltrano {

// The prefixes of the VELTRANO_PORT values handled here.
inline constexpr std::string_view kSerialPrefix = "serial:";
inline constexpr std::string_view kGpioPrefix = "gpio:";

// The start-up line for a device that could not be opened, or is not the kind of device its
// setting names: "cannot open DEVICE (VELTRANO_PORT=VALUE): REASON; ADVICE", without the advice
// part when there is none. A source refuses the start with it as a SettingsError.
std::string DeviceOpenMessage(std::string_view device, std::string_view setting_value,
                              std::string_view reason, std::string_view advice);

// What an open that failed with an errno tells the operator: the reason (empty: the system's own
// text for the errno) and the advice (empty: none).
struct OpenErrorText {
  int error;
  std::string_view reason;
  std::string_view advice;
};

// DeviceOpenMessage for an open that failed with errno `error`, with the reason and the advice of
// its entry in `texts`; an errno without an entry gets the system's text and no advice.
std::string DeviceOpenErrorMessage(std::string_view device, std::string_view setting_value,
                                   int error, std::span<const OpenErrorText> texts);

// The status port for a "serial:" or "gpio:" value, opened and ready for the whole run; nullptr
// for any other value, which the caller handles. A malformed value, or a device that cannot be
// opened, throws SettingsError: one line that names the device, the setting and what to do.
std::unique_ptr<StatusPort> OpenLineSource(std::string_view setting_value);

}  // namespace veltrano
