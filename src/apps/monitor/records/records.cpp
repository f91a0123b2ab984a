// SPDX-License-Identifier: GPL-3.0-or-later
// The headings and the ChangeRecord: the lines that go to the screen and to the LogFile once
// capturing is about to begin and for every change.
#include "apps/monitor/records/records.h"

#include "apps/monitor/failure/errors.h"
#include "formats/log_record.h"

namespace veltrano {

std::string FormatTimeOfDay(Clock& clock) { return TimeOfDayField(clock.ReadTimeOfDay()); }

void WriteHeadings(ScreenWriter& screen, LogFile& log_file, std::string_view title) {
  screen.WriteText(kHeading1);
  screen.EndLine();
  screen.WriteText(kHeading2);
  screen.EndLine();
  screen.WriteText(kHeading3);
  screen.WriteText(title);
  screen.EndLine();
  screen.EndLine();

  constexpr FailureLocation kAt = location::kHeadingsWrite;
  log_file.WriteText(kHeading1, kAt);
  log_file.EndLine(kAt);
  log_file.WriteText(kHeading2, kAt);
  log_file.EndLine(kAt);
  log_file.WriteText(kHeading3, kAt);
  log_file.WriteText(title, kAt);
  log_file.EndLine(kAt);
  log_file.EndLine(kAt);
}

void WriteChangeRecord(ScreenWriter& screen, LogFile& log_file, Clock& clock, double interval,
                       std::string_view code_line) {
  // One interval text for both lines; the time of day is read afresh for each, so the two lines
  // of one change may show times a second apart.
  const std::string interval_field = FormatInterval(interval);

  // The screen line. The code-table line goes under the fit rule and may move whole to the next
  // row; the interval field never moves.
  screen.WriteText(FormatTimeOfDay(clock));
  screen.WriteField(interval_field);
  screen.WriteText(code_line);
  screen.EndLine();

  // The file line, never broken.
  constexpr FailureLocation kAt = location::kRecordWrite;
  log_file.WriteText(FormatTimeOfDay(clock), kAt);
  log_file.WriteField(interval_field, kAt);
  log_file.WriteText(code_line, kAt);
  log_file.EndLine(kAt);
}

}  // namespace veltrano
