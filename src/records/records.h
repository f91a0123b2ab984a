// The headings and the ChangeRecord, exact to the byte, on the screen and in the LogFile: the
// time of day rounded to the second, and the interval narrowed to single precision with five
// decimals.
#pragma once

#include <string>
#include <string_view>

#include "console/screen_writer.h"
#include "logfile/log_file.h"
#include "platform/clock.h"

namespace veltrano {

// The 8-character TimeOfDayField from a fresh clock reading.
std::string FormatTimeOfDay(Clock& clock);
// The IntervalField: 11 characters, or 13 in the "%" overflow form.
std::string FormatInterval(double interval);

// The four heading lines, to the screen and then to the LogFile.
void WriteHeadings(ScreenWriter& screen, LogFile& log_file, std::string_view title);
// One change: the screen line, then the file line with its own fresh time of day.
void WriteChangeRecord(ScreenWriter& screen, LogFile& log_file, Clock& clock, double interval,
                       std::string_view code_line);

}  // namespace veltrano
