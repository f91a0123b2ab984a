// SPDX-License-Identifier: GPL-3.0-or-later
// A module of the program's own (a shared object that it loads only when it needs what the
// module holds), found beside the program: in lib/veltrano/modules/ under the folder above the
// program's (an installed program in PREFIX/bin, a test in the build tree's tests/), or under
// the program's own folder (a program in the build tree).
#pragma once

#include <string>
#include <string_view>

namespace veltrano {

// The module's entry of that name, the module loaded once and kept for the life of the process;
// nullptr with why it cannot be had (the module not found, or not loadable).
void* FindProgramModuleEntry(std::string_view file, const char* entry, std::string& why);

// The same entry as the function type `Entry` it has; a module that cannot be had throws `Error`
// (the caller's own failure type) with why.
template <typename Entry, typename Error>
Entry ProgramModuleEntry(std::string_view file, const char* entry) {
  std::string why;
  void* const found = FindProgramModuleEntry(file, entry, why);
  if (found == nullptr) throw Error(why);
  return reinterpret_cast<Entry>(found);
}

}  // namespace veltrano
