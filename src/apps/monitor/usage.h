// SPDX-License-Identifier: GPL-3.0-or-later
// What the monitor says to `veltrano --help` and `veltrano --version`. It reads no options: its
// settings come from the environment and its dialogue from the screen. These two words are the
// only arguments it answers (the first of them that stands on the command line), on standard
// output before anything of the machine is opened; any other argument is ignored.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace veltrano {

inline constexpr std::string_view kMonitorProgram = "veltrano";
inline constexpr std::string_view kHelpWord = "--help";
inline constexpr std::string_view kVersionWord = "--version";

enum class MonitorWord { kNone, kHelp, kVersion };

// The first of the two words among the arguments (the program's name not among them).
MonitorWord FindMonitorWord(std::span<const char* const> arguments);

// What the program is, the environment variables it reads and where its manual is.
std::string MonitorUsageText();
// "veltrano VERSION", as the other programs print theirs.
std::string MonitorVersionText();

}  // namespace veltrano
