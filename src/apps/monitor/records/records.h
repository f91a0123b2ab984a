// SPDX-License-Identifier: GPL-3.0-or-later
// The headings and the ChangeRecord, exact to the byte, on the screen and in the LogFile (their
// texts are the log file's format, formats/log_record.h).
#pragma once

#include <string>
#include <string_view>

#include "apps/monitor/console/screen_writer.h"
#include "formats/log_record.h"
#include "apps/monitor/logfile/log_file.h"
#include "platform/process/clock.h"

namespace veltrano {

// The 8-character TimeOfDayField from a fresh clock reading (TimeOfDayField).
std::string FormatTimeOfDay(Clock& clock);

// The four heading lines, heading 3 followed by the title, to the screen and then to the
// LogFile.
void WriteHeadings(ScreenWriter& screen, LogFile& log_file, std::string_view title);
// One change: the screen line, then the file line with its own fresh time of day.
void WriteChangeRecord(ScreenWriter& screen, LogFile& log_file, Clock& clock, double interval,
                       std::string_view code_line);

}  // namespace veltrano
