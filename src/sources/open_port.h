// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the source of the status byte that a parsed VELTRANO_PORT names, ready for the whole run.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sources/port_setting.h"
#include "platform/ports/status_port.h"
#include "platform/process/clock.h"
#include "platform/process/precise_clock.h"
#include "platform/process/settings_error.h"

namespace veltrano {

struct OpenedPort {
  std::unique_ptr<StatusPort> port;
  // The source's own clock where it keeps the time itself (a replay, in virtual time; it lives as
  // long as port); nullptr where the time of day is the real clock's.
  Clock* clock = nullptr;
  // What the program should say of a source that opened all the same: a trace whose torn last
  // line was left out, which flow of a span's capture was taken as forward. Empty: nothing.
  std::string warning{};
  // The same to the microsecond, with the date, for the recorder: a logic analyser's sample
  // times; nullptr where the events' times are the real clock's.
  PreciseClock* precise_clock = nullptr;
};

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
