// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/day_files.h"

#include "time/time_text.h"

namespace veltrano {
namespace {

constexpr std::string_view kDayFilePattern = "YYYY-MM-DD";

}  // namespace

bool IsDayFileName(std::string_view name) {
  if (name.size() != kDayFilePattern.size() + kDayFileExtension.size() ||
      !name.ends_with(kDayFileExtension)) {
    return false;
  }
  for (std::size_t i = 0; i < kDayFilePattern.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (kDayFilePattern[i] == '-' ? name[i] != '-' : !digit) return false;
  }
  return true;
}

std::string DayFileName(std::chrono::year_month_day date) {
  return DateText(date) + std::string(kDayFileExtension);
}

std::filesystem::path DayFilePath(const std::filesystem::path& folder,
                                  std::chrono::year_month_day date) {
  return folder / DayFileName(date);
}

}  // namespace veltrano
