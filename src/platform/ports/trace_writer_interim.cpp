/*
 * Formats the event lines and the date line of a trace recording, each returned as a string with
 * its newline.
 */
#include "platform/ports/trace_writer_interim.h"

#include <cstdio>

namespace veltrano {

std::string FormatTraceEvent(std::int64_t time_of_day_us, std::uint8_t value) {
  char line[32];
  const std::int64_t seconds = time_of_day_us / 1'000'000;
  // A time of 3'723'000'045 with value 0x7F gives "01:02:03.000045 7F": seconds is 3723, and the
  // remainder 45 is padded to six digits.
  std::snprintf(line, sizeof line, "%02d:%02d:%02d.%06d %02X\n", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                static_cast<int>(time_of_day_us % 1'000'000), value);
  return line;
}

std::string FormatTraceDate(std::chrono::year_month_day date) {
  char line[32];
  std::snprintf(line, sizeof line, "# date %04d-%02u-%02u\n", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return line;
}

}  // namespace veltrano
