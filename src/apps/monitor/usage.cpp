// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/monitor/usage.h"

#include <utility>
#include <vector>

#include "apps/monitor/texts.h"
#include "platform/process/settings_error.h"
#include "version.h"

namespace veltrano {

MonitorWord FindMonitorWord(std::span<const char* const> arguments) {
  for (const char* argument : arguments) {
    if (argument == kHelpWord) return MonitorWord::kHelp;
    if (argument == kVersionWord) return MonitorWord::kVersion;
  }
  return MonitorWord::kNone;
}

std::string MonitorUsageText() {
  const std::string program(kMonitorProgram);
  const std::string log_path = std::string(kLogFolder) + "NAME" + std::string(kLogExtension);
  // Each variable's name, then its text in lines, all beginning in one column.
  const std::pair<std::string_view, std::vector<std::string>> variables[] = {
      {kDriveCSettingName,
       {"the folder that stands for drive C: (default: the current",
        "one); " + log_path + " is the file DECODE/NAME.TXT in it"}},
      {kPortSettingName,
       {"where the four bits come from: parport (the default), demo",
        "(a built-in call), replay:FILE and more (see the manual)"}},
      {kRecordSettingName,
       {"a recording file into which every change read from the port",
        "goes (a file that exists is refused)"}},
  };
  std::string text =
      "Usage: " + program +
      "\n"
      "Shows every change of a telephone trunk's line signalling (forward a and b,\n"
      "backward a and b) on an 80-column console screen and logs it to a text file.\n"
      "It takes no options: the name of the log file and the signalling system are\n"
      "asked for on the screen, and a key ends the run.\n"
      "\n"
      "Environment:\n";
  constexpr std::size_t kTextColumn = 20;
  for (const auto& [name, lines] : variables) {
    std::string first = "  " + std::string(name);
    first.resize(kTextColumn, ' ');
    for (std::size_t i = 0; i < lines.size(); ++i) {
      text += (i == 0 ? first : std::string(kTextColumn, ' ')) + lines[i] + "\n";
    }
  }
  return text + "\nThe manual: " + program + "(1), man " + program + ".\n";
}

std::string MonitorVersionText() {
  return std::string(kMonitorProgram) + " " + std::string(kVersion) + "\n";
}

}  // namespace veltrano
