// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/program_data.h"

#include <filesystem>
#include <system_error>

namespace veltrano {
namespace {

constexpr std::string_view kDataFolder = "share/veltrano";

}  // namespace

std::string ProgramDataFolder(std::string_view kind) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folder = program.parent_path();
  for (const std::filesystem::path& base : {folder.parent_path(), folder}) {
    const std::filesystem::path candidate = base / kDataFolder / kind;
    if (std::filesystem::is_directory(candidate, error)) return candidate.string();
  }
  return (folder.parent_path() / kDataFolder / kind).string();
}

}  // namespace veltrano
