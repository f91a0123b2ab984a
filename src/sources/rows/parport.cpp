// SPDX-License-Identifier: GPL-3.0-or-later
// A PC parallel port through ppdev: "parport" (the first port) or "parport:DEVICE".
#include "platform/ports/parport_port.h"
#include "sources/source_registry.h"

namespace veltrano {
namespace {

// Two rows share this opener and one setting type, so the opener needs only the device kept in the
// setting. The exact row leaves that device at its default, and the prefix row fills it from the
// value. As both hold the same type, RowOfSetting gives the exact row for either, since it stands
// first in the table.
OpenedPort Open(const PortSetting& setting, std::string_view setting_value, std::string_view) {
  return {ParportStatusPort::Open(setting.get_if<ParallelPortSetting>()->device, setting_value)};
}

}  // namespace

// Without exact this row would also take "parport:/dev/parport1", because FindSourceRow tries it
// before the device row.
extern const SourceRow kParallelPortRow = {
    .name = kParportValue,
    .exact = true,
    .form = "parport",
    .usage = "parport (the default)",
    .help = "the first parallel port",
    .example = "parport",
    .parse = [](std::string_view) -> PortSetting { return ParallelPortSetting{}; },
    .holds = HoldsSetting<ParallelPortSetting>,
    .open = Open,
};

extern const SourceRow kParallelPortDeviceRow = {
    .name = kParportPrefix,
    .form = "parport:/dev/parportN",
    .help = "a parallel port by its device or name",
    .example = "parport:/dev/parport1",
    .parse = [](std::string_view value) -> PortSetting {
      return ParallelPortSetting{PrefixArgument(value, kParportPrefix, "DEVICE")};
    },
    .holds = HoldsSetting<ParallelPortSetting>,
    .open = Open,
};

}  // namespace veltrano
