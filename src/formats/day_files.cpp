// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/day_files.h"

#include "time/time_text.h"

namespace veltrano {
namespace {

constexpr std::string_view kDayFilePattern = "YYYY-MM-DD";
constexpr std::string_view kNoTrunkName = "-";

}  // namespace

bool IsDayFileName(std::string_view name) {
  // The exact length is checked first, so the loop below can index name without a bounds test: 10
  // characters of pattern and 6 of extension make 16.
  if (name.size() != kDayFilePattern.size() + kDayFileExtension.size() ||
      !name.ends_with(kDayFileExtension)) {
    return false;
  }
  for (std::size_t i = 0; i < kDayFilePattern.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    // Tests the shape only, a dash or a digit at each place, not whether the month or day exists.
    if (kDayFilePattern[i] == '-' ? name[i] != '-' : !digit) return false;
  }
  return true;
}

std::string DayFileName(std::chrono::year_month_day date) {
  return DateText(date) + std::string(kDayFileExtension);
}

std::string TrunkOfPath(std::string_view path) {
  std::filesystem::path p{std::string(path)};
  if (!p.has_filename()) p = p.parent_path();  // "folder/"
  // A day file with no folder before it fails the second test and falls through to its stem,
  // "2026-12-24".
  if (IsDayFileName(p.filename().string()) && p.has_parent_path()) {
    p = p.parent_path();
    // A day file directly under the root has a parent without a name.
    return p.filename().empty() ? std::string(kNoTrunkName) : p.filename().string();
  }
  std::string name = p.stem().string();
  return name.empty() ? std::string(kNoTrunkName) : name;
}

std::filesystem::path DayFilePath(const std::filesystem::path& folder,
                                  std::chrono::year_month_day date) {
  return folder / DayFileName(date);
}

}  // namespace veltrano
