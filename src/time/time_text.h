// SPDX-License-Identifier: GPL-3.0-or-later
// Dates, times of day and durations as the outputs write them, in one place. A time of day is
// microseconds, taken within its day (a time of a later day shows that day's time of day). The
// log file's own fields (rounded to the second, five decimals of a single) are the log record's
// (formats/log_record.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "time/time_units.h"

namespace veltrano {

// The longest text WriteDateText or WriteTimeOfDayText writes.
inline constexpr std::size_t kMaxDateText = 16;
inline constexpr std::size_t kMaxTimeOfDayText = 16;

// "2026-12-23".
std::string DateText(std::chrono::year_month_day date);
// DateText at `out`, which has room for kMaxDateText characters; gives the end.
char* WriteDateText(char* out, std::chrono::year_month_day date);

// "14:58:46.123" (decimals 3: the first digits of the microseconds, cut), "14:58:46" (decimals
// 0), "14:58" (decimals -1: hours and minutes only).
std::string TimeOfDayText(std::int64_t time, int decimals);
// TimeOfDayText at `out`, which has room for kMaxTimeOfDayText characters; gives the end.
char* WriteTimeOfDayText(char* out, std::int64_t time, int decimals);

// A duration for a reader of the report: "85 ms", "2.35 s", "3 min 05.2 s", "1 h 02 min 05 s".
std::string DurationText(std::int64_t us);
// A duration as a diagram's break mark writes it, in whole units: "850 ms", "3.2 s", "12 s",
// "4 min 10 s", "2 h 5 min" ("250 µs" below a millisecond).
std::string FormatDuration(std::int64_t us);
// A duration in milliseconds, exact: "20 ms", "20.5 ms", "0.8 ms".
std::string FormatMilliseconds(std::int64_t us);

}  // namespace veltrano
