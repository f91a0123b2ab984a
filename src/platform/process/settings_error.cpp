// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/settings_error.h"

#include "text/quoted_text.h"

namespace veltrano {

// Joins name, equals sign and shown value, so a refusal quotes the setting on one line.
std::string SettingText(std::string_view name, std::string_view value) {
  std::string text(name);
  text += '=';
  text += ShownText(value);
  return text;
}

}  // namespace veltrano
