// SPDX-License-Identifier: GPL-3.0-or-later
// "serial:DEVICE": the modem-status inputs of a serial port.
#include "platform/ports/serial_port.h"
#include "sources/source_registry.h"

namespace veltrano {

// The parser turns a prefixed value into a SerialSetting, and open takes the device from it, opens
// the modem lines and wraps them in a SerialStatusPort.
extern const SourceRow kSerialRow = {
    .name = kSerialPrefix,
    .form = "serial:DEVICE",
    .help = "the modem-status inputs of a serial port",
    .example = "serial:/dev/ttyUSB0",
    .parse = [](std::string_view value) -> PortSetting { return ParseSerialSetting(value); },
    .holds = HoldsSetting<SerialSetting>,
    .open = [](const PortSetting& setting, std::string_view setting_value,
               std::string_view) -> OpenedPort {
      // A reference into the caller's setting, valid for both uses below; the setting must hold a
      // SerialSetting.
      const std::string& device = setting.get_if<SerialSetting>()->device;
      return {std::make_unique<SerialStatusPort>(OpenModemLines(device, setting_value), device)};
    },
};

}  // namespace veltrano
