// SPDX-License-Identifier: GPL-3.0-or-later
// The data shipped with the programs (the variants of the signalling systems), found beside the
// program as its modules are (platform/process/program_module.h): in share/veltrano/KIND/ under
// the folder above the program's (an installed program in PREFIX/bin, a test in the build
// tree's tests/), or under the program's own folder (a program in the build tree).
#pragma once

#include <string>
#include <string_view>

namespace veltrano {

// The folder of the data of that kind ("systems"); where an installed program would have it
// when neither is there.
std::string ProgramDataFolder(std::string_view kind);

}  // namespace veltrano
