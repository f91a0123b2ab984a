// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/keyed_port_setting.h"

#include <algorithm>
#include <charconv>

#include "platform/process/settings_error.h"

namespace veltrano {

// Splits a port setting into paths and options in one pass over its comma-separated fields,
// refusing the first fault it meets. Paths are collected until the first field with "=", after
// which only options may follow. Option doubles as the test for a repeated key during parsing, and
// every refusal goes through RefuseKeyedPortSetting, so that each message ends with the expected
// form.
std::optional<std::string> KeyedPortSetting::Option(std::string_view key) const {
  for (const auto& [name, value] : options) {
    if (name == key) return value;
  }
  return std::nullopt;
}

void RefuseKeyedPortSetting(std::string_view value, const KeyedPortForm& form,
                            std::string_view setting_name, std::string_view fault) {
  std::string text = SettingText(setting_name, value);
  text += ": ";
  text += fault;
  text += "; expected ";
  text += form.form;
  throw SettingsError(text);
}

KeyedPortSetting ParseKeyedPortSetting(std::string_view value, const KeyedPortForm& form,
                                       std::string_view setting_name) {
  // Always throws, and the code after each call relies on that.
  auto refuse = [&](const std::string& fault) {
    RefuseKeyedPortSetting(value, form, setting_name, fault);
  };
  if (!value.starts_with(form.prefix)) refuse("not a " + std::string(form.prefix) + " setting");
  std::string_view rest = value.substr(form.prefix.size());
  KeyedPortSetting setting;
  while (true) {
    const std::size_t comma = rest.find(kPortFieldSeparator);
    // Without a comma left, the count is npos and the field is all of the rest.
    const std::string_view field = rest.substr(0, comma);
    const std::size_t assign = field.find(kPortOptionAssign);
    if (assign == std::string_view::npos) {
      if (!setting.options.empty()) {
        refuse("\"" + std::string(field) + "\" is not KEY=VALUE (the paths come first)");
      }
      if (field.empty()) {
        refuse(setting.paths.size() < form.paths ? "a path is missing" : "an empty field");
      }
      if (setting.paths.size() == form.paths) {
        refuse("\"" + std::string(field) + "\" is one path too many");
      }
      setting.paths.emplace_back(field);
    } else {
      // Only the first "=" divides the field: "k=a=b" gives the key k and the value "a=b".
      const std::string key(field.substr(0, assign));
      const std::string option_value(field.substr(assign + 1));
      if (setting.paths.size() < form.paths) refuse("a path is missing");
      if (std::find(form.keys.begin(), form.keys.end(), key) == form.keys.end()) {
        refuse("unknown option \"" + key + "\"");
      }
      if (option_value.empty()) refuse("option " + key + " has no value");
      if (setting.Option(key)) refuse("option " + key + " is given twice");
      setting.options.emplace_back(key, option_value);
    }
    // Ends on the missing comma, not on an empty rest, so a trailing comma brings one more, empty
    // field, which is refused.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (setting.paths.size() < form.paths) refuse("a path is missing");
  return setting;
}

std::optional<long long> KeyedPortNumber(std::string_view text, long long first, long long last) {
  long long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The end must be reached, or "12x" would pass as 12; a number too large for long long comes
  // back as an error.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (number < first || number > last) return std::nullopt;
  return number;
}

}  // namespace veltrano
