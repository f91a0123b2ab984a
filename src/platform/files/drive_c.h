// SPDX-License-Identifier: GPL-3.0-or-later
// VELTRANO_DRIVE_C checked on the host: the directory that stands for drive C:.
#pragma once

#include <string>

namespace veltrano {

// The directory value names, as an absolute path (value nullptr: the current directory). Throws
// SettingsError, naming the setting and what to do, when it is missing, not a directory or
// cannot be looked at.
std::string CheckedDriveC(const char* value);

}  // namespace veltrano
