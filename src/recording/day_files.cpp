// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/day_files.h"

#include "time/time_text.h"

namespace veltrano {

// DateText gives the whole stem; only the extension is added. DayFilePath builds on this, so name
// and path agree.
std::string DayFileName(std::chrono::year_month_day date) {
  return DateText(date) + std::string(kDayFileExtension);
}

std::filesystem::path DayFilePath(const std::filesystem::path& folder,
                                  std::chrono::year_month_day date) {
  return folder / DayFileName(date);
}

}  // namespace veltrano
