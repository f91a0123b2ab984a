// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/drive_c.h"

#include <filesystem>
#include <system_error>

#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

std::string DriveCAdvice() {
  return "set " + std::string(kDriveCSettingName) +
         " to the directory that stands for drive C: (with its DECODE folder)";
}

}  // namespace

std::string CheckedDriveC(const char* value) {
  std::error_code error;
  std::filesystem::path path;
  if (value == nullptr) {
    path = std::filesystem::current_path(error);
    if (error) {
      throw SettingsError("the current directory cannot be read (" + error.message() + "); " +
                          DriveCAdvice());
    }
    return path.string();
  }
  std::string setting = SettingText(kDriveCSettingName, value);
  path = std::filesystem::absolute(value, error);
  if (error) throw SettingsError(setting + ": " + error.message() + "; " + DriveCAdvice());
  std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    throw SettingsError(setting + ": no such directory; create it or " + DriveCAdvice());
  }
  if (error) throw SettingsError(setting + ": " + error.message() + "; " + DriveCAdvice());
  if (status.type() != std::filesystem::file_type::directory) {
    throw SettingsError(setting + ": not a directory; " + DriveCAdvice());
  }
  // The path as checked: a lexical clean-up would take "link/.." to the folder of the link rather
  // than the parent of its target, which is what the host finds and what was checked above.
  return path.string();
}

}  // namespace veltrano
