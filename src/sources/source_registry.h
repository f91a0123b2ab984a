// SPDX-License-Identifier: GPL-3.0-or-later
// The sources of the status byte, one row each, as libsigrok registers its drivers: the value
// that selects it (a prefix, or the exact value), the options it takes, its parser, its opener
// and what the help, the refusals, the bash completion and the man pages say of it. A source is
// one file that defines its row (sources/rows/) and one line of the table
// (sources/source_registry.cpp); nothing else names it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sources/opened_port.h"
#include "sources/port_setting.h"

namespace veltrano {

// The programs that take a source: the monitor (VELTRANO_PORT), the recorder and the analysis
// (--port).
enum SourcePrograms : std::uint8_t {
  kMonitorSource = 1,
  kRecorderSource = 2,
  kAnalysisSource = 4,
};

struct SourceRow {
  // The value that selects it: the exact value ("parport", "demo") or a prefix ("serial:"); the
  // word the bash completion offers.
  std::string_view name = {};
  bool exact = false;
  // Its form as the refusal of an unknown port lists it ("serial:DEVICE"); empty: not listed
  // there (an E1 span, refused in its own words).
  std::string_view form = {};
  // Its form as --help lists it, with a word on it where one is needed ("parport (the
  // default)"); empty: the form.
  std::string_view usage = {};
  // The options it takes after its argument, as the bash completion offers them; empty: none.
  std::string_view options = {};
  // One line: what it is.
  std::string_view help = {};
  std::uint8_t programs = kMonitorSource | kRecorderSource;
  // A channel of an E1 span (the recorder records every channel into a folder).
  bool span = false;
  // A value it takes, as the help and the man pages may show it.
  std::string_view example = {};
  // The setting of a value this row selects. Throws SettingsError naming the setting and the
  // fault for a malformed value.
  PortSetting (*parse)(std::string_view value) = nullptr;
  // Whether a setting is this row's (the type of setting its parser gives).
  bool (*holds)(const PortSetting& setting) = nullptr;
  // Opens the source of a setting this row holds; as OpenPort (sources/open_port.h).
  OpenedPort (*open)(const PortSetting& setting, std::string_view setting_value,
                     std::string_view setting_name) = nullptr;

  bool Selects(std::string_view value) const {
    return exact ? value == name : value.starts_with(name);
  }
  std::string_view Usage() const { return usage.empty() ? form : usage; }
};

// A row's holds for its setting type.
template <typename Setting>
bool HoldsSetting(const PortSetting& setting) {
  return setting.holds<Setting>();
}

// Every row, in the order the refusals, the help and the completion list them.
std::span<const SourceRow* const> SourceRows();

// The row that selects value, or nullptr.
const SourceRow* FindSourceRow(std::string_view value);
// The row whose setting setting is, or nullptr.
const SourceRow* RowOfSetting(const PortSetting& setting);

// The setting of a VELTRANO_PORT value as given (not empty). Throws SettingsError naming the
// setting and the fault for an unknown or malformed value.
PortSetting ParsePortSetting(std::string_view value);

// What --port says of the sources a program takes: the usages of the rows, the last after "or",
// the others after a comma, those of a span (when span) or the others (when not).
std::string SourceUsages(SourcePrograms program, bool span);

}  // namespace veltrano
