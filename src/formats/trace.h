// SPDX-License-Identifier: GPL-3.0-or-later
// Traces and recordings: a course of the four signalling inputs, one event a line. The format
// lives here, its reading and its writing; the platform's trace file (sources/trace_file.h)
// loads a whole file through the reader.
//
//   # veltrano recording
//   # port demo
//   # trunk exchange-east/7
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
//   of the events after it. It may state the UTC offset of the times after it as well,
//   "# date 2026-12-25 +01:00"; a new date line comes where the offset changes (summer time), on
//   the same date. Anything else after "# date" than one valid date and one offset (+HH:MM or
//   -HH:MM) is a malformed line. A date line without an offset keeps the one before.
// - Times with an offset are ordered as the moments they stand for (in UTC), so the hour that
//   summer time's end repeats does not go back.
// - A time earlier than the one before it, with no date line between, lies on the next day.
// - Nothing goes back: a date line earlier than the day the events have reached, a time earlier
//   than the one before it on the same date (a date line naming the same day between), and a date
//   line after events that had no date, are malformed lines.
// - A comment line "# trunk NAME" (its first word "trunk") before the first event names the
//   trunk the recording is of: NAME is the rest of the line, blanks around it left out (the first
//   such line counts). It is the trunk's stable name, kept whatever the file or its folder is
//   called (analysis' call ids are made of it). Without one, a trunk is named by its path
//   (TrunkOfPath in formats/day_files.h). After the first event it is a comment like another.
// - A comment line "# start HH:MM:SS.f" or "# stop HH:MM:SS.f" is a mark line: the recorder
//   started or stopped watching the line at that time (ordered as an event time is). What lies
//   between a stop and the next start, or between the last event and a start with no stop before
//   it, was not watched: a gap.
// - Recordings are written with six fraction digits and two upper-case hex digits, beginning
//   with the header FormatRecordingHeader gives, a date line again at every midnight crossed; a
//   start mark after the header of each run, a stop mark at its clean end, and at the start of a
//   run that appends to a file whose last run ended uncleanly, a stop mark at the last time that
//   file shows.
//
// - The reader hands on observations (core/observation.h): an event line's line bits as
//   LineBitsOfStatus reads its byte (a and b of both directions; the byte's other bits kept, so
//   that it is written again as it was), a mark line's mark. Their times are microseconds since
//   the midnight that begins day 0. When the trace is dated (a date line before its first event)
//   day 0 is 1970-01-01 (local civil days, std::chrono::sys_days arithmetic), so the date of an
//   event is known; otherwise day 0 is the first event's day.
//
// Limits: a trace file is a regular file of at most kTraceFileLimit bytes, no line of it longer
// than kTraceLineLimit bytes; an event takes
// sizeof(Observation) = 16 bytes once loaded.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <stdexcept>

#include "core/errors.h"
#include "core/observation.h"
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
inline constexpr std::string_view kTraceStartWord = "start";
inline constexpr std::string_view kTraceStopWord = "stop";
inline constexpr std::string_view kTraceTrunkWord = "trunk";

static_assert(sizeof(Observation) == 16, "the memory of a loaded trace, kTraceFileLimit");

// A malformed trace, or one that cannot be read: the text names the file (and the line). Whoever
// was given the file's name tells the user which setting or option named it.
class TraceError : public InputError {
 public:
  using InputError::InputError;
};

// Reads a trace one line at a time, so a file can be read in pieces or followed as it grows.
class TraceReader {
 public:
  // file_name is for the messages.
  explicit TraceReader(std::string file_name);
  // The observation of the next line (given without its '\n'; a trailing '\r' is a blank): an
  // event line's line bits, a mark line's mark; nullopt for a blank, comment or date line. A
  // malformed line throws TraceError naming the file and the line.
  std::optional<Observation> Feed(std::string_view line);
  // Whether a date line came before the first event (so event times count from 1970-01-01).
  bool dated() const { return dated_; }
  // The UTC offset (seconds east) that the date lines have stated for the times from now on.
  // Event times keep the first offset stated: an event at local time T with offset O is given
  // as T - O + the first offset, so that times never go back across a change of the offset.
  const std::optional<std::int32_t>& utc_offset() const { return offset_; }
  const std::optional<std::int32_t>& first_utc_offset() const { return first_offset_; }
  // The trunk's name from a trunk line before the first event; nothing without one.
  const std::optional<std::string>& trunk() const { return trunk_; }
  // The lines fed so far.
  int line_number() const { return line_number_; }
  // In a dated trace, the day (counted as event times are) the lines have reached: that of the
  // last date line, or of the last event when it came later.
  std::optional<std::int64_t> reached_day() const {
    return dated_ ? std::optional<std::int64_t>(day_) : std::nullopt;
  }

 private:
  [[noreturn]] void Malformed(const std::string& reason) const;
  void TakeDateLine(std::string_view rest);
  Observation TakeMarkLine(MarkKind kind, std::string_view rest);
  // The time of a time word on the day the trace has reached (an earlier time than the last
  // lies on the next day, unless a date line names that same day), taken as the latest time.
  std::int64_t Place(std::int64_t time_of_day, std::string_view time_word);

  std::string file_name_;
  int line_number_ = 0;
  bool dated_ = false;
  bool any_event_ = false;
  std::int64_t day_ = 0;                  // the day of the next event, counted as event times are
  std::int64_t previous_time_ = -1;       // of the last event, microseconds since its midnight
  std::int64_t previous_event_time_ = 0;  // of the last event, as event times count
  bool date_line_since_event_ = false;    // a date line stands between the last event and now
  std::optional<std::string> trunk_;
  std::optional<std::int32_t> offset_;
  std::optional<std::int32_t> first_offset_;
};

// The events of a trace's text (its marks left aside); file_name is for the messages. At least
// one event. The tests and the benchmarks read traces from memory with it; the programs read
// files (LoadTraceFile).
std::vector<Observation> ParseTrace(std::string_view text, std::string_view file_name);
// The warning for a torn last line (no line end, and it does not read), after the reader's text
// of what is wrong with it.
std::string TornLastLineWarning(std::string_view malformed);

// "HH:MM:SS.f" (1 to 6 fraction digits) as microseconds since midnight; nothing when it is no
// time of a trace line.
std::optional<std::int64_t> ParseTimeOfDay(std::string_view word);
// "YYYY-MM-DD", a valid date; nothing else.
std::optional<std::chrono::year_month_day> ParseTraceDate(std::string_view word);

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
// The same of line bits: VV is StatusOfLineBits(bits).
std::string FormatTraceEvent(std::int64_t time_of_day_us, const LineBits& bits);
// "# date YYYY-MM-DD\n", or with the offset "# date YYYY-MM-DD +HH:MM\n".
std::string FormatTraceDate(std::chrono::year_month_day date,
                            std::optional<std::int32_t> utc_offset_s = std::nullopt);
// "+01:00", "-05:30", "+00:00": a UTC offset as ISO 8601 writes it.
std::string UtcOffsetText(std::int32_t utc_offset_s);
// "# trunk NAME\n", the name shown as ShownText shows it (so that it stays on its line).
std::string FormatTraceTrunk(std::string_view name);
// "# start HH:MM:SS.ffffff\n" or "# stop HH:MM:SS.ffffff\n".
std::string FormatTraceMark(MarkKind kind, std::int64_t time_of_day_us);
// How a recording's text ends (its last bytes; an incomplete last line is left aside): the time
// of day of its last event or start mark when no stop mark follows it (its run ended uncleanly),
// or nothing (a stop mark ends it, or it holds no time).
std::optional<std::int64_t> UnstoppedEnd(std::string_view tail);

// The comment line a recording gets where the local clock was put back and the events keep the
// time before it.
std::string FormatClockHeldComment();
// The comment line that keeps a line the file's end had cut short (an older run's failed write, a
// power cut), taken off that end before a recording goes on in it.
std::string FormatTornLineComment(std::string_view torn);

// Where the whole lines of a recording have reached (a line that does not read is passed over):
// the day of its last date line or event, when it is dated, and the time of its last event.
struct TraceEnd {
  std::optional<std::int64_t> reached_day;
  std::optional<std::int64_t> last_event_time;
};
TraceEnd ReadTraceEnd(std::string_view lines);

// The header of a recording: "# veltrano recording\n# port SETTING\n# date YYYY-MM-DD\n", the
// setting shown as ShownText shows it (so it stays on its line); with a trunk's name, its trunk
// line (FormatTraceTrunk) after the port's.
std::string FormatRecordingHeader(std::string_view port_setting, std::chrono::year_month_day date,
                                  std::optional<std::int32_t> utc_offset_s = std::nullopt,
                                  std::string_view trunk = {});

}  // namespace veltrano
