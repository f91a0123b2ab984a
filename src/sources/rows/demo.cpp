// SPDX-License-Identifier: GPL-3.0-or-later
// "demo": the built-in demo call.
#include "sources/source_registry.h"
#include "sources/trace_sources.h"

namespace veltrano {

// Only the exact value selects this row, parsing ignores the text and gives a plain DemoSetting,
// and opening makes a DemoSource with the other fields of the OpenedPort left at their defaults.
extern const SourceRow kDemoRow = {
    .name = kDemoValue,
    .exact = true,
    .form = "demo",
    .help = "the built-in demo call",
    .example = "demo",
    .parse = [](std::string_view) -> PortSetting { return DemoSetting{}; },
    .holds = HoldsSetting<DemoSetting>,
    .open = [](const PortSetting&, std::string_view, std::string_view) -> OpenedPort {
      return {std::make_unique<DemoSource>()};
    },
};

}  // namespace veltrano
