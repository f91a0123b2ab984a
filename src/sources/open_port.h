// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the source of the status byte that a parsed VELTRANO_PORT names, ready for the whole run,
// by the opener of its row in the registry (sources/source_registry.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/process/settings_error.h"
#include "sources/opened_port.h"
#include "sources/port_setting.h"

namespace veltrano {

// setting_value is the whole VELTRANO_PORT value, for the messages; setting_name names the
// setting or option that gave it. Throws SettingsError, one line that names the device or file,
// the setting and what to do, when the source cannot be opened (a device missing, busy or not
// permitted, a trace that cannot be read).
OpenedPort OpenPort(const PortSetting& setting, std::string_view setting_value,
                    std::string_view setting_name = kPortSettingName);

// Opens ports for a program that is given its port as a setting of its own (the recorder).
class PortOpener {
 public:
  virtual ~PortOpener() = default;
  // As OpenPort.
  virtual OpenedPort Open(const PortSetting& setting, std::string_view setting_value,
                          std::string_view setting_name) = 0;
};

class LinuxPortOpener : public PortOpener {
 public:
  OpenedPort Open(const PortSetting& setting, std::string_view setting_value,
                  std::string_view setting_name) override {
    return OpenPort(setting, setting_value, setting_name);
  }
};

}  // namespace veltrano
