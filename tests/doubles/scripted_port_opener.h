// SPDX-License-Identifier: GPL-3.0-or-later
// Test double of the port opener: hands out the port the test gave it (once), or throws the
// SettingsError the test gave it; the settings it was asked for are kept.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sources/open_port.h"
#include "platform/process/settings_error.h"

namespace veltrano {

class ScriptedPortOpener : public PortOpener {
 public:
  OpenedPort Open(const PortSetting& /*setting*/, std::string_view setting_value,
                  std::string_view /*setting_name*/) override {
    opened.emplace_back(setting_value);
    if (refusal) throw SettingsError(*refusal);
    return {std::move(port), nullptr, {}, precise_clock};
  }

  std::unique_ptr<StatusPort> port;       // handed out at the first open
  PreciseClock* precise_clock = nullptr;  // the port's own times, where it keeps them
  std::optional<std::string> refusal;     // the text of a port that cannot be opened
  std::vector<std::string> opened;        // each setting value asked for
};

}  // namespace veltrano
