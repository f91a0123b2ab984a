// SPDX-License-Identifier: GPL-3.0-or-later
// The log file's lines, written and read here: the three heading lines that open the screen
// display and the LogFile (an empty fourth line follows them), and the ChangeRecord of a change
// (the time of day rounded to the second, the interval narrowed to single precision with five
// decimals, the code-table line). The monitor writes them (apps/monitor/records/records.h), the analysis
// reads them back.
//
// The headings are in code page 866 bytes with the Russian in the comment above each. Their
// blanks put "Время:" over the time, "Интервал:" and "(сек.)" over the interval, the two "a-b"
// over the forward and backward bit pairs of a code-table line, and "Сигнализация:" where its
// meaning begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "systems/code_table.h"
#include "time/time_units.h"

namespace veltrano {

inline constexpr std::string_view kHeading1 = "                             Ch.1   Ch.2";

// " Время:     Интервал:      Forward Backward   Сигнализация:"
inline constexpr std::string_view kHeading2 =
    " \x82\xE0\xA5\xAC\xEF:     \x88\xAD\xE2\xA5\xE0\xA2\xA0\xAB:      Forward Backward   "
    "\x91\xA8\xA3\xAD\xA0\xAB\xA8\xA7\xA0\xE6\xA8\xEF:";

// "             (сек.)    Код:   a-b   a-b     " (the title of the signalling system follows)
inline constexpr std::string_view kHeading3 =
    "             (\xE1\xA5\xAA.)    \x8A\xAE\xA4:   a-b   a-b     ";

static_assert(kHeading1.size() == 40 && kHeading2.size() == 59 && kHeading3.size() == 44);

inline constexpr int kHeadingLineCount = 4;

// The fields of a ChangeRecord: the time of day, then the interval, then the code-table line.
inline constexpr std::size_t kTimeOfDayWidth = 8;
inline constexpr std::size_t kIntervalWidth = 11;
inline constexpr int kIntervalDecimals = 5;
inline constexpr std::uint64_t kIntervalScale = 100000;  // 10 to the power kIntervalDecimals
inline constexpr char kIntervalOverflowMark = '%';

// Writing.

// The 8-character TimeOfDayField of a clock reading: HH:MM:SS rounded to the nearest second,
// 24:00:00 in the last half second of the day.
std::string TimeOfDayField(const TimeOfDay& now);
// The IntervalField of an interval between two DayClock readings (so below 86400 s in
// magnitude): the nearest single, its exact value rounded to five decimals with halves away from
// zero, right-aligned in 11 characters, or "%" and the whole text when it is longer.
std::string FormatInterval(double interval);

// Reading.

// The system whose title heading line 3 carries; nothing when it names none.
std::optional<SignallingType> HeadingSystem(std::string_view heading3);

// A ChangeRecord read back: its fields as the file holds them.
struct LogRecord {
  std::int64_t seconds = 0;         // the time of day, seconds since midnight (up to 24:00:00)
  std::int64_t interval_units = 0;  // the interval in units of its fifth decimal
  LineCode code = 0;                // the code whose line it carries under the system
};
// The record of one file line (without its line end) under `system`, or the fault that makes it
// none: "a record line is too short", "bad time of day "HH:MM:SS"", "bad interval", "the
// code-table line is none of this system's".
struct LogRecordReading {
  std::optional<LogRecord> record;
  std::string fault;
};
LogRecordReading ReadLogRecord(std::string_view line, SignallingType system);

// What a record is, for the refusals of a malformed one.
inline constexpr std::string_view kLogRecordForm =
    "; a record is \"HH:MM:SS\", the interval with five decimals, and a code-table line";

}  // namespace veltrano
