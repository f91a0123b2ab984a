// SPDX-License-Identifier: GPL-3.0-or-later
// The platform settings, read once at start from the environment, because a Linux machine
// has to be told what the PC had built in: VELTRANO_DRIVE_C, the host directory that stands for
// drive C: (default: the current directory), and VELTRANO_PORT, where the status byte comes
// from; and VELTRANO_RECORD, a host file that records every change of the port. A setting that
// cannot be used refuses the start with SettingsError: one line that names the setting and says
// what to do. The system itself reads no setting.
#pragma once

#include <string>

#include "sources/port_setting.h"
#include "platform/process/settings_error.h"

namespace veltrano {

struct PlatformSettings {
  std::string drive_c;     // an existing directory, as an absolute path
  PortSetting port;        // where the status byte comes from
  std::string port_value;  // VELTRANO_PORT as given ("parport" when unset), for messages
  std::string record;      // VELTRANO_RECORD as given, a host path; empty: no recording
};

// The settings from the values (nullptr: unset; an empty value counts as unset), with the
// current directory as the default drive C.
PlatformSettings ParsePlatformSettings(const char* drive_c, const char* port,
                                       const char* record = nullptr);
// The settings from the environment.
PlatformSettings ReadPlatformSettings();

}  // namespace veltrano
