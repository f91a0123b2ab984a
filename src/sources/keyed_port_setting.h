// SPDX-License-Identifier: GPL-3.0-or-later
// The common form of the port settings that take options: "KIND:PATH[,PATH...][,KEY=VALUE...]".
// After the kind's prefix come comma-separated fields; the first ones without "=" are the paths
// (files or an interface), then KEY=VALUE options, each key at most once and one of the keys the
// kind knows. A path with a comma or an "=" in it cannot be written in this form.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrano {

inline constexpr char kPortFieldSeparator = ',';
inline constexpr char kPortOptionAssign = '=';

struct KeyedPortSetting {
  std::vector<std::string> paths;
  std::vector<std::pair<std::string, std::string>> options;  // in the order written

  // The value of key, when it was given.
  std::optional<std::string> Option(std::string_view key) const;
};

// What a kind of setting accepts: its prefix ("satop:"), how many paths it takes, the keys it
// knows, and its form for the messages ("satop:FILE[,fwd=PORT,bwd=PORT][,channel=N]").
struct KeyedPortForm {
  std::string_view prefix;
  std::size_t paths = 1;
  std::span<const std::string_view> keys;
  std::string_view form;
};

// Parses value (the whole setting, prefix included). Throws SettingsError naming the setting
// (as setting_name=value) and the fault, with the form to write: a missing or empty path, too
// many paths, an unknown, empty or repeated key, an option without a value.
KeyedPortSetting ParseKeyedPortSetting(std::string_view value, const KeyedPortForm& form,
                                       std::string_view setting_name);

// Refuses value for fault, in the same words as ParseKeyedPortSetting (for the checks of an
// option's value that only the kind can make).
[[noreturn]] void RefuseKeyedPortSetting(std::string_view value, const KeyedPortForm& form,
                                         std::string_view setting_name, std::string_view fault);

// A whole decimal number from first to last (for option values); nullopt for anything else.
std::optional<long long> KeyedPortNumber(std::string_view text, long long first, long long last);

}  // namespace veltrano
