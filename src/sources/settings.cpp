// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/settings.h"

#include "platform/files/drive_c.h"
#include "platform/process/environment.h"
#include "sources/source_registry.h"

namespace veltrano {

// Empty drive and port values are first made null, so that one test covers unset and empty. The
// port then falls back to the parallel port's value and is parsed through the source registry,
// while the drive directory is checked. The port comes first, so when both are bad its error is
// the one reported.
PlatformSettings ParsePlatformSettings(const char* drive_c, const char* port, const char* record) {
  if (drive_c != nullptr && *drive_c == '\0') drive_c = nullptr;
  if (port != nullptr && *port == '\0') port = nullptr;

  PlatformSettings settings;
  std::string_view value = port != nullptr ? std::string_view(port) : kParportValue;
  settings.port_value = std::string(value);
  settings.port = ParsePortSetting(value);
  settings.drive_c = CheckedDriveC(drive_c);
  // An empty value leaves record empty, the same as unset.
  if (record != nullptr) settings.record = record;
  return settings;
}

PlatformSettings ReadPlatformSettings() {
  return ParsePlatformSettings(EnvironmentValue(kDriveCSettingName),
                               EnvironmentValue(kPortSettingName),
                               EnvironmentValue(kRecordSettingName));
}

}  // namespace veltrano
