/*
 * Turns a port setting into an open status port, choosing the kind of source by the setting's
 * prefix. OpenLineSource opens the lines first and then builds the port around them, so a refused
 * open never leaves a half-made port. The message functions word such refusals: the errno form
 * looks up a reason and advice in the table it is given and passes them to the plain form.
 */
#include "platform/ports/line_sources.h"

#include <cstring>

#include "platform/ports/gpio_port.h"
#include "platform/ports/serial_port.h"

namespace veltrano {

std::string DeviceOpenMessage(std::string_view device, std::string_view setting_value,
                              std::string_view reason, std::string_view advice) {
  std::string text = "cannot open ";
  text += device;
  text += " (";
  text += SettingText(kPortSettingName, setting_value);
  text += "): ";
  text += reason;
  if (!advice.empty()) {
    text += "; ";
    text += advice;
  }
  return text;
}

std::string DeviceOpenErrorMessage(std::string_view device, std::string_view setting_value,
                                   int error, std::span<const OpenErrorText> texts) {
  for (const OpenErrorText& text : texts) {
    if (text.error == error) {
      return DeviceOpenMessage(
          device, setting_value,
          text.reason.empty() ? std::string_view(std::strerror(error)) : text.reason, text.advice);
    }
  }
  return DeviceOpenMessage(device, setting_value, std::strerror(error), {});
}

std::unique_ptr<StatusPort> OpenLineSource(std::string_view setting_value) {
  if (setting_value.starts_with(kSerialPrefix)) {
    std::string device(setting_value.substr(kSerialPrefix.size()));
    // Refused before any open is tried, so that the operator sees the form to write and not a
    // system error about an empty path.
    if (device.empty()) {
      throw SettingsError(SettingText(kPortSettingName, setting_value) +
                          ": no device; expected serial:DEVICE, for example serial:/dev/ttyUSB0");
    }
    return std::make_unique<SerialStatusPort>(OpenModemLines(device, setting_value), device);
  }
  if (setting_value.starts_with(kGpioPrefix)) {
    GpioSetting setting = ParseGpioSetting(setting_value);
    return std::make_unique<GpioStatusPort>(OpenGpioLines(setting, setting_value), setting.chip);
  }
  // Not an error: an unknown prefix is left to the caller, while a known one either gives a port
  // or throws.
  return nullptr;
}

}  // namespace veltrano
