#include "recording/day_files.h"

#include <cstdio>

namespace veltrano {

std::string DayFileName(std::chrono::year_month_day date) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return std::string(name) + std::string(kDayFileExtension);
}

std::filesystem::path DayFilePath(const std::filesystem::path& folder,
                                  std::chrono::year_month_day date) {
  return folder / DayFileName(date);
}

}  // namespace veltrano
