// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ports/device_open_messages.h"

#include <cstring>

#include "platform/process/settings_error.h"

namespace veltrano {

std::string DeviceOpenMessage(std::string_view device, std::string_view setting_value,
                              std::string_view reason, std::string_view advice) {
  std::string text = "cannot open ";
  text += device;
  text += " (";
  text += SettingText(kPortSettingName, setting_value);
  text += "): ";
  text += reason;
  // An empty advice leaves out the separator too, so the line ends right after the reason.
  if (!advice.empty()) {
    text += "; ";
    text += advice;
  }
  return text;
}

// The first entry whose errno matches decides, so a second entry for the same errno has no effect.
std::string DeviceOpenErrorMessage(std::string_view device, std::string_view setting_value,
                                   int error, std::span<const OpenErrorText> texts) {
  for (const OpenErrorText& text : texts) {
    if (text.error == error) {
      // The text of strerror may be overwritten by a later call; it is only viewed here, and
      // DeviceOpenMessage copies it into its own string before returning.
      return DeviceOpenMessage(
          device, setting_value,
          text.reason.empty() ? std::string_view(std::strerror(error)) : text.reason, text.advice);
    }
  }
  return DeviceOpenMessage(device, setting_value, std::strerror(error), {});
}

}  // namespace veltrano
