// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/open_port.h"

#include "sources/source_registry.h"

namespace veltrano {

// Looks up the registry row that matches the parsed setting and leaves the opening to that row's
// opener; a setting without a row is refused.
OpenedPort OpenPort(const PortSetting& setting, std::string_view setting_value,
                    std::string_view setting_name) {
  const SourceRow* row = RowOfSetting(setting);
  if (row == nullptr) {
    throw SettingsError(SettingText(setting_name, setting_value) + ": no source opens it");
  }
  return row->open(setting, setting_value, setting_name);
}

}  // namespace veltrano
