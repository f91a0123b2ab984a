// SPDX-License-Identifier: GPL-3.0-or-later
// The day files of one trunk as veltrano-record --daily writes them (FOLDER/YYYY-MM-DD.trace):
// what a folder of them holds, in the order of their days, and the day file that comes after
// another, so that the analysis reads them as one timeline and, following, goes on into the
// next day's file when it appears.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files/followed_files.h"

namespace veltrano::analysis {

// The day files of the folder, as paths in it, oldest first; the folder's other entries are
// passed over.
std::vector<std::string> DayFilesOf(FollowedFiles& files, const std::string& folder);

// The first day file of the folder later than the day file `after` (a path in it; empty: the
// first of all), as a path in it; nothing when there is none yet.
std::optional<std::string> NextDayFile(FollowedFiles& files, const std::string& folder,
                                       const std::string& after);

// The folder a day file is in ("." for a name without one); nothing when the path is no day
// file's.
std::optional<std::string> FolderOfDayFile(const std::string& path);

}  // namespace veltrano::analysis
