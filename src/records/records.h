// The headings and the ChangeRecord, exact to the byte, on the screen and in the LogFile: the
// time of day rounded to the second, and the interval narrowed to single precision with five
// decimals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_writer.h"
#include "logfile/log_file.h"
#include "platform/process/clock.h"

namespace veltrano {

// The fields of a ChangeRecord: the time of day, then the interval, then the code-table line.
inline constexpr std::size_t kTimeOfDayWidth = 8;
inline constexpr std::size_t kIntervalWidth = 11;
inline constexpr int kIntervalDecimals = 5;
inline constexpr std::uint64_t kIntervalScale = 100000;  // 10 to the power kIntervalDecimals
inline constexpr char kIntervalOverflowMark = '%';

// The 8-character TimeOfDayField from a fresh clock reading: HH:MM:SS rounded to the nearest
// second, 24:00:00 in the last half second of the day.
std::string FormatTimeOfDay(Clock& clock);
// The IntervalField of an interval between two DayClock readings (so below 86400 s in
// magnitude): the nearest single, its exact value rounded to five decimals with halves away from
// zero, right-aligned in 11 characters, or "%" and the whole text when it is longer.
std::string FormatInterval(double interval);

// The four heading lines, heading 3 followed by the title, to the screen and then to the
// LogFile.
void WriteHeadings(ScreenWriter& screen, LogFile& log_file, std::string_view title);
// One change: the screen line, then the file line with its own fresh time of day.
void WriteChangeRecord(ScreenWriter& screen, LogFile& log_file, Clock& clock, double interval,
                       std::string_view code_line);

}  // namespace veltrano
