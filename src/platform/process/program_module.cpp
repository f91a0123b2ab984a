// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/program_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace veltrano {
namespace {

constexpr std::string_view kModuleFolder = "lib/veltrano/modules";

}  // namespace

void* FindProgramModuleEntry(std::string_view file, const char* entry, std::string& why) {
  std::error_code error;
  // The link names the running executable itself, whatever the working directory or the name it
  // was started by.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    why = "cannot find the program's own folder: " + error.message();
    return nullptr;
  }
  const std::filesystem::path folder = program.parent_path();
  std::filesystem::path found;
  // For a program in /opt/bin this tries /opt/lib/veltrano/modules first, then
  // /opt/bin/lib/veltrano/modules; the first match wins.
  for (const std::filesystem::path& base : {folder.parent_path(), folder}) {
    const std::filesystem::path candidate = base / kModuleFolder / file;
    // With the error argument a folder that cannot be examined counts as not found instead of
    // throwing.
    if (std::filesystem::exists(candidate, error)) {
      found = candidate;
      break;
    }
  }
  if (found.empty()) {
    why = "cannot find " + std::string(file) + " in " +
          (folder.parent_path() / kModuleFolder).string();
    return nullptr;
  }
  // Kept loaded: what it gives is used until the end.
  void* module = ::dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW resolves the module's undefined functions at load, so a missing one is reported here
  // and not at a later call.
  if (module == nullptr) {
    // dlerror() may return null, which must not be appended to a string.
    const char* text = ::dlerror();
    why = "cannot load " + found.string() + ": " + (text != nullptr ? text : "unknown error");
    return nullptr;
  }
  void* symbol = ::dlsym(module, entry);
  if (symbol == nullptr) why = found.string() + " has no " + entry;
  return symbol;
}

}  // namespace veltrano
