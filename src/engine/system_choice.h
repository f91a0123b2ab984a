// SPDX-License-Identifier: GPL-3.0-or-later
// The signalling system that --system chooses: a number 1 to 3 (the monitor's menu's), a
// system's name (r2, cl, tcl), the name of a variant shipped with the programs (NAME.json in
// their systems folder, share/veltrano/systems), or the path of a variant file
// (engine/system_variant.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "systems/signalling_system.h"

namespace veltrano::analysis {

// The text of a file; nothing when there is no file at that path. Throws an InputError
// (core/errors.h) naming the file when it is there but cannot be read.
using SystemFileReader = std::function<std::optional<std::string>(const std::string& path)>;

// The system `value` names, a variant loaded and registered on the way; `shipped` is the folder
// of the shipped variants. Throws SettingError (core/errors.h) with one line beginning
// "--system VALUE: " or "--system: FILE: ".
SignallingType ChooseSystem(std::string_view value, const SystemFileReader& read,
                            const std::string& shipped);

}  // namespace veltrano::analysis
