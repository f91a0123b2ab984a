// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target for the platform settings: whatever VELTRANO_PORT holds, parsing it either gives a
// setting or refuses it with one SettingsError line that names the setting; nothing else escapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sources/settings.h"
#include "sources/port_setting.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool NamesPortSetting(const veltrano::SettingsError& error) {
  return std::string_view(error.what()).starts_with(veltrano::kPortSettingName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A value holds no NUL: the environment cannot carry one.
  const std::string value(reinterpret_cast<const char*>(data), size);
  if (value.find('\0') != std::string::npos) return 0;
  try {
    veltrano::ParsePlatformSettings(".", value.c_str());
  } catch (const veltrano::SettingsError& error) {
    Check(NamesPortSetting(error));
  }
  try {
    const veltrano::GpioSetting gpio = veltrano::ParseGpioSetting(value);
    Check(!gpio.chip.empty());
  } catch (const veltrano::SettingsError& error) {
    Check(NamesPortSetting(error));
  }
  return 0;
}
