// SPDX-License-Identifier: GPL-3.0-or-later
// Traces and recordings: a course of the four signalling inputs, one event a line. The format
// lives here, its reading and its writing; the platform's trace file (platform/ports/trace_file.h)
// loads a whole file through the reader.
//
//   # veltrano recording
//   # port demo
//   # date 2026-12-23
//   14:58:46.123456 A0
//   14:58:49.125002 20
//
// - An event line is "HH:MM:SS.f VALUE": the time of day with 1 to 6 fraction digits (".5",
//   ".50" and ".500000" are the same time), then VALUE, the whole status byte as the port
//   presents it in hexadecimal, one or two digits with or without 0x ("A0", "0xA0"). Blanks
//   (space, tab, a carriage return) separate the words and may stand around them.
// - "#" starts a comment, to the end of the line; blank lines are ignored. A leading UTF-8
//   byte-order mark is skipped.
// - A comment line "# date YYYY-MM-DD" (its first word "date") is a date line: it sets the date
//   of the events after it. Anything else after "# date" than one valid date is a malformed line.
// - A time earlier than the one before it, with no date line between, lies on the next day.
// - Nothing goes back: a date line earlier than the day the events have reached, a time earlier
//   than the one before it on the same date (a date line naming the same day between), and a date
//   line after events that had no date, are malformed lines.
// - Recordings are written with six fraction digits and two upper-case hex digits, beginning
//   with the header FormatRecordingHeader gives, a date line again at every midnight crossed.
//
// Limits: a trace file is a regular file of at most kTraceFileLimit bytes, no line of it longer
// than kTraceLineLimit bytes; an event takes
// sizeof(TraceEvent) = 16 bytes once loaded.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <stdexcept>

#include "time/time_units.h"

namespace veltrano {

// 512 MiB: some 28 million events of recordings, 35 million of two-digit traces.
inline constexpr std::int64_t kTraceFileLimit = std::int64_t{512} << 20;
// The longest line of a trace file, in bytes without its line end.
inline constexpr std::size_t kTraceLineLimit = 65'536;
// The shortest event line, "HH:MM:SS.f V": no shorter line can hold an event.
inline constexpr std::size_t kShortestEventLine = 12;

inline constexpr std::string_view kRecordingTitle = "veltrano recording";
inline constexpr std::string_view kRecordingPortWord = "port";
inline constexpr std::string_view kTraceDateWord = "date";

struct TraceEvent {
  // Microseconds since the midnight that begins day 0. When the trace is dated (a date line
  // before its first event) day 0 is 1970-01-01 (local civil days, std::chrono::sys_days
  // arithmetic), so the date of an event is known; otherwise day 0 is the first event's day.
  std::int64_t time = 0;
  std::uint8_t value = 0;  // the status byte, all eight bits
  friend bool operator==(const TraceEvent&, const TraceEvent&) = default;
};
static_assert(sizeof(TraceEvent) == 16);

// A malformed trace, or one that cannot be read: the text names the file (and the line). Whoever
// was given the file's name tells the user which setting or option named it.
class TraceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a trace one line at a time, so a file can be read in pieces or followed as it grows.
class TraceReader {
 public:
  // file_name is for the messages.
  explicit TraceReader(std::string file_name);
  // The event of the next line (given without its '\n'; a trailing '\r' is a blank), or nullopt
  // for a blank, comment or date line. A malformed line throws TraceError naming the file and
  // the line.
  std::optional<TraceEvent> Feed(std::string_view line);
  // Whether a date line came before the first event (so event times count from 1970-01-01).
  bool dated() const { return dated_; }
  // The lines fed so far.
  int line_number() const { return line_number_; }
  // In a dated trace, the day (counted as in TraceEvent) the lines have reached: that of the
  // last date line, or of the last event when it came later.
  std::optional<std::int64_t> reached_day() const {
    return dated_ ? std::optional<std::int64_t>(day_) : std::nullopt;
  }

 private:
  [[noreturn]] void Malformed(const std::string& reason) const;
  void TakeDateLine(std::string_view rest);

  std::string file_name_;
  int line_number_ = 0;
  bool dated_ = false;
  bool any_event_ = false;
  std::int64_t day_ = 0;                  // the day of the next event, counted as in TraceEvent
  std::int64_t previous_time_ = -1;       // of the last event, microseconds since its midnight
  std::int64_t previous_event_time_ = 0;  // of the last event, as TraceEvent counts it
  bool date_line_since_event_ = false;    // a date line stands between the last event and now
};

// The events of a trace's text; file_name is for the messages. At least one event. The tests and
// the benchmarks read traces from memory with it; the programs read files (LoadTraceFile).
std::vector<TraceEvent> ParseTrace(std::string_view text, std::string_view file_name);
// The warning for a torn last line (no line end, and it does not read), after the reader's text
// of what is wrong with it.
std::string TornLastLineWarning(std::string_view malformed);

// The parts of an event time.
inline std::int64_t TraceDay(std::int64_t time) {
  return time >= 0 ? time / kMicrosecondsPerDay : -((-time - 1) / kMicrosecondsPerDay) - 1;
}
inline std::int64_t TraceMicrosecondOfDay(std::int64_t time) {
  return time - TraceDay(time) * kMicrosecondsPerDay;
}
// The date of an event time of a dated trace.
std::chrono::year_month_day TraceDate(std::int64_t time);
// The time of day of an event time, cut to whole hundredths (as the PC's clock gave it).
TimeOfDay TraceTimeOfDay(std::int64_t time);

// Writing, as recordings are written.
// "HH:MM:SS.ffffff VV\n" (the time of day of time_of_day_us, taken within its day).
std::string FormatTraceEvent(std::int64_t time_of_day_us, std::uint8_t value);
// "# date YYYY-MM-DD\n".
std::string FormatTraceDate(std::chrono::year_month_day date);
// The header of a recording: "# veltrano recording\n# port SETTING\n# date YYYY-MM-DD\n", the
// setting shown as ShownText shows it (so it stays on its line).
std::string FormatRecordingHeader(std::string_view port_setting, std::chrono::year_month_day date);

}  // namespace veltrano
