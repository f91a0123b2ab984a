// SPDX-License-Identifier: GPL-3.0-or-later
// "gpio:CHIP:FA,FB,BA,BB": four GPIO input lines of a chip.
#include "platform/ports/gpio_port.h"
#include "sources/source_registry.h"

namespace veltrano {

// A value that starts with the prefix is parsed into a GpioSetting, from which open requests the
// lines by chip and offsets and hands them, with the chip's name, to a GpioStatusPort.
extern const SourceRow kGpioRow = {
    .name = kGpioPrefix,
    .form = "gpio:CHIP:FA,FB,BA,BB",
    .help = "four GPIO input lines of a chip, by their offsets",
    .example = "gpio:gpiochip0:17,27,22,23",
    .parse = [](std::string_view value) -> PortSetting { return ParseGpioSetting(value); },
    .holds = HoldsSetting<GpioSetting>,
    .open = [](const PortSetting& setting, std::string_view setting_value,
               std::string_view) -> OpenedPort {
      // The result is dereferenced at once, so the setting must be one for which holds is true.
      const GpioSetting& gpio = *setting.get_if<GpioSetting>();
      return {std::make_unique<GpioStatusPort>(
          OpenGpioLines(gpio.chip, gpio.offsets, setting_value, kGpioForm), gpio.chip)};
    },
};

}  // namespace veltrano
