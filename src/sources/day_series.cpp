// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/day_series.h"

#include <filesystem>

#include "formats/day_files.h"

namespace veltrano::analysis {
namespace {

// A name of the folder as a path, "." standing for none (a day file named without its folder).
std::string InFolder(const std::string& folder, const std::string& name) {
  // With "." the bare name comes back, not "./name"; FolderOfDayFile gives "." for just such bare
  // names.
  return folder == "." ? name : (std::filesystem::path(folder) / name).string();
}

}  // namespace

std::vector<std::string> DayFilesOf(FollowedFiles& files, const std::string& folder) {
  std::vector<std::string> days;
  for (const std::string& entry : files.Entries(folder)) {  // sorted: oldest day first
    // The name is tested first, so the kind is asked only of entries named like day files; a
    // directory with such a name is left out.
    if (IsDayFileName(entry) &&
        files.KindOf(InFolder(folder, entry)) == FollowedFiles::Kind::kFile) {
      days.push_back(InFolder(folder, entry));
    }
  }
  return days;
}

std::optional<std::string> NextDayFile(FollowedFiles& files, const std::string& folder,
                                       const std::string& after) {
  // Entries are bare names, so `after` is cut down to its file name. When it is empty, `last` is
  // empty too and the first day file qualifies.
  const std::string last =
      after.empty() ? std::string() : std::filesystem::path(after).filename().string();
  for (const std::string& entry : files.Entries(folder)) {
    // The strict comparison passes over `after` itself. As the entries are sorted, the first match
    // is the closest later day, even if `after` is no longer in the folder.
    if (IsDayFileName(entry) && entry > last &&
        files.KindOf(InFolder(folder, entry)) == FollowedFiles::Kind::kFile) {
      return InFolder(folder, entry);
    }
  }
  return std::nullopt;
}

std::optional<std::string> FolderOfDayFile(const std::string& path) {
  const std::filesystem::path file(path);
  // Only the name decides here; the file system is not asked whether the file exists.
  if (!IsDayFileName(file.filename().string())) return std::nullopt;
  const std::string folder = file.parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

}  // namespace veltrano::analysis
