// SPDX-License-Identifier: GPL-3.0-or-later
// The refusal of a platform setting that cannot be used, and the names of the settings: what
// every part of the platform layer that reads or acts on a setting needs, without the settings'
// parsing itself (sources/settings.h).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace veltrano {

inline constexpr std::string_view kDriveCSettingName = "VELTRANO_DRIVE_C";
inline constexpr std::string_view kPortSettingName = "VELTRANO_PORT";
inline constexpr std::string_view kRecordSettingName = "VELTRANO_RECORD";

// Not a run of the system: the start is refused with this text on standard error.
using SettingsError = SettingError;

// A setting as the refusals show it: "NAME=VALUE", the value as ShownText shows it.
std::string SettingText(std::string_view name, std::string_view value);

}  // namespace veltrano
