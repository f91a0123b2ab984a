// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/trace.h"

#include <cstring>
#include <utility>

#include "text/quoted_text.h"
#include "time/time_text.h"

namespace veltrano {
namespace {

constexpr char kCommentStart = '#';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kHexPrefixes[] = {"0x", "0X"};
constexpr std::string_view kLineForm =
    "; a line is \"HH:MM:SS.f VALUE\" with 1 to 6 fraction digits, such as \"10:15:30.25 A0\"";
constexpr std::string_view kDateForm =
    "; a date line is \"# date YYYY-MM-DD\", with or without a UTC offset such as \"+01:00\"";
constexpr std::string_view kOrderAdvice =
    "; events go forward in time, each date line names the day they have reached or a later one";
// The time word: HH:MM:SS. and then 1 to kFractionDigits digits.
constexpr std::size_t kSecondsLength = 8;
constexpr int kFractionDigits = 6;

// Indexed by the number of fraction digits read, to bring the fraction to microseconds: "25" has
// two digits, so 25 * 10'000 = 250'000. Entry 0 only fills the index, since ParseTime demands at
// least one digit.
constexpr std::int64_t kFractionScale[kFractionDigits + 1] = {1,   100'000, 10'000, 1'000,
                                                              100, 10,      1};

// A carriage return counts as a blank because lines are cut at '\n' alone; with "\r\n" line ends
// it would otherwise stick to the last word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A word ends at a blank, at a comment or at the end of the line.
bool EndsWord(char c) { return IsBlank(c) || c == kCommentStart; }

// The next word of [at, end) from at, moved past it; empty at the end or at a comment.
std::string_view NextWord(const char*& at, const char* end) {
  while (at < end && IsBlank(*at)) ++at;
  // When the scan stops at a '#', `at` stays on it, so every further call returns an empty word.
  // Feed relies on this both to recognise a comment line and to allow a comment after the value.
  const char* start = at;
  while (at < end && !EndsWord(*at)) ++at;
  return {start, static_cast<std::size_t>(at - start)};
}

// Two digits at text[at], at most limit.
bool TwoDigits(std::string_view text, std::size_t at, int limit, int& value) {
  // The caller must have checked that text[at + 1] exists. `value` is written even when it exceeds
  // the limit, so it counts only if the result is true.
  const char high = text[at];
  const char low = text[at + 1];
  if (!IsDigit(high) || !IsDigit(low)) return false;
  value = (high - '0') * 10 + (low - '0');
  return value <= limit;
}

// HH:MM:SS.f (1 to 6 fraction digits) as microseconds since midnight.
std::optional<std::int64_t> ParseTime(std::string_view text) {
  // The length test comes first, as the fixed positions may be indexed only once the word is known
  // to have 10 to 15 characters.
  if (text.size() <= kSecondsLength + 1 || text.size() > kSecondsLength + 1 + kFractionDigits ||
      text[2] != ':' || text[5] != ':' || text[kSecondsLength] != '.') {
    return std::nullopt;
  }
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  if (!TwoDigits(text, 0, 23, hours) || !TwoDigits(text, 3, 59, minutes) ||
      !TwoDigits(text, 6, 59, seconds)) {
    return std::nullopt;
  }
  std::int64_t fraction = 0;
  for (std::size_t i = kSecondsLength + 1; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return std::nullopt;
    fraction = fraction * 10 + (text[i] - '0');
  }
  const std::size_t digits = text.size() - kSecondsLength - 1;
  // 60LL moves the sum to 64 bits from the start, since a day in microseconds does not fit in 32.
  // "10:15:30.25" gives 36930 seconds, hence 36'930'250'000.
  return ((hours * 60LL + minutes) * 60 + seconds) * kMicrosecondsPerSecond +
         fraction * kFractionScale[digits];
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One or two hexadecimal digits, with or without 0x.
std::optional<std::uint8_t> ParseValue(std::string_view text) {
  // At most one prefix is removed. Without the break, "0x0XA" would lose both and pass as A.
  for (std::string_view prefix : kHexPrefixes) {
    if (text.starts_with(prefix)) {
      text.remove_prefix(prefix.size());
      break;
    }
  }
  // This also refuses a bare "0x", which is empty by now. Two digits reach at most 255, so the
  // cast below loses nothing: "A0" is 10 * 16 + 0 = 160.
  if (text.empty() || text.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return static_cast<std::uint8_t>(value);
}

// YYYY-MM-DD, a valid date.
std::optional<std::chrono::year_month_day> ParseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
      if (!IsDigit(text[i])) return std::nullopt;
      parts[p] = parts[p] * 10 + (text[i] - '0');
    }
  }
  // Digits alone still allow month 13 or day 99; ok() refuses these, and also days the month
  // lacks, such as 2023-02-29.
  const std::chrono::year_month_day date{std::chrono::year(parts[0]),
                                         std::chrono::month(static_cast<unsigned>(parts[1])),
                                         std::chrono::day(static_cast<unsigned>(parts[2]))};
  if (!date.ok()) return std::nullopt;
  return date;
}

// "+HH:MM" or "-HH:MM" (up to 23:59) as seconds east of UTC.
std::optional<std::int32_t> ParseUtcOffset(std::string_view text) {
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
  int hours = 0;
  int minutes = 0;
  if (!TwoDigits(text, 1, 23, hours) || !TwoDigits(text, 4, 59, minutes)) return std::nullopt;
  const std::int32_t seconds = (hours * 60 + minutes) * 60;
  return text[0] == '-' ? -seconds : seconds;
}

// Days since 1970-01-01, which is day 0; earlier dates are negative. TraceDate goes the other way.
std::int64_t DayNumber(std::chrono::year_month_day date) {
  return std::chrono::sys_days(date).time_since_epoch().count();
}

}  // namespace

std::optional<std::int64_t> ParseTimeOfDay(std::string_view word) { return ParseTime(word); }

std::optional<std::chrono::year_month_day> ParseTraceDate(std::string_view word) {
  return ParseDate(word);
}

TraceReader::TraceReader(std::string file_name) : file_name_(std::move(file_name)) {}

// Always throws. Callers depend on that: they dereference their optionals right after the check
// that calls it.
void TraceReader::Malformed(const std::string& reason) const {
  throw TraceError("trace " + ShownText(file_name_) + " line " + std::to_string(line_number_) +
                   ": " + reason);
}

void TraceReader::TakeDateLine(std::string_view rest) {
  const char* at = rest.data();
  const char* end = at + rest.size();
  // Words of a comment are separated by blanks only: a '#' in it is text.
  auto next = [&]() -> std::string_view {
    while (at < end && IsBlank(*at)) ++at;
    const char* start = at;
    while (at < end && !IsBlank(*at)) ++at;
    return {start, static_cast<std::size_t>(at - start)};
  };
  const std::string_view date_word = next();
  const std::string_view offset_word = next();
  const std::string_view extra = next();
  if (date_word.empty()) Malformed("no date after \"# date\"" + std::string(kDateForm));
  const std::optional<std::chrono::year_month_day> date = ParseDate(date_word);
  if (!date) Malformed("bad date " + QuotedText(date_word) + std::string(kDateForm));
  std::optional<std::int32_t> offset;
  if (!offset_word.empty()) {
    offset = ParseUtcOffset(offset_word);
    if (!offset) {
      Malformed(QuotedText(offset_word) + " after the date is no UTC offset (+HH:MM or -HH:MM)" +
                std::string(kDateForm));
    }
  }
  if (!extra.empty()) {
    Malformed(QuotedText(extra) + " after the offset" + std::string(kDateForm));
  }
  if (any_event_ && !dated_) {
    Malformed("a date line after events without a date; put one before the first event");
  }
  const std::int64_t day = DayNumber(*date);
  if (dated_ && day < day_) {
    Malformed(
        "the date " + DateText(*date) + " goes back before " +
        DateText(std::chrono::year_month_day(std::chrono::sys_days(std::chrono::days(day_)))) +
        std::string(kOrderAdvice));
  }
  if (!any_event_) dated_ = true;
  day_ = day;
  date_line_since_event_ = true;
  if (offset) {
    offset_ = offset;
    if (!first_offset_) first_offset_ = offset;
  }
}

Observation TraceReader::TakeMarkLine(MarkKind kind, std::string_view rest) {
  const char* at = rest.data();
  const char* end = at + rest.size();
  const std::string_view word = kind == MarkKind::kStart ? kTraceStartWord : kTraceStopWord;
  const std::string_view time_word = NextWord(at, end);
  const std::string_view extra = NextWord(at, end);
  const std::string form = "; a mark line is \"# " + std::string(word) + " HH:MM:SS.f\"";
  const std::optional<std::int64_t> time_of_day = ParseTime(time_word);
  if (!time_of_day) Malformed("bad time " + QuotedText(time_word) + " of a mark line" + form);
  if (!extra.empty()) Malformed(QuotedText(extra) + " after the time" + form);
  return Observation::OfMark(Place(*time_of_day, time_word), kind);
}

std::int64_t TraceReader::Place(std::int64_t time_of_day, std::string_view time_word) {
  if (any_event_ && time_of_day < previous_time_ && !date_line_since_event_) {
    ++day_;  // an earlier time lies on the next day
  }
  const std::int64_t shift =
      offset_ ? static_cast<std::int64_t>(*offset_ - *first_offset_) * kMicrosecondsPerSecond : 0;
  const std::int64_t time = day_ * kMicrosecondsPerDay + time_of_day - shift;
  if (any_event_ && time < previous_event_time_) {
    Malformed("bad time " + QuotedText(time_word) +
              ", earlier than the event before it on the same date" + std::string(kOrderAdvice));
  }
  any_event_ = true;
  date_line_since_event_ = false;
  previous_time_ = time_of_day;
  previous_event_time_ = time;
  return previous_event_time_;
}

std::optional<Observation> TraceReader::Feed(std::string_view line) {
  ++line_number_;
  if (line_number_ == 1 && line.starts_with(kByteOrderMark)) {
    line.remove_prefix(kByteOrderMark.size());
  }
  const char* at = line.data();
  const char* end = at + line.size();
  const std::string_view time_word = NextWord(at, end);
  if (time_word.empty()) {
    // Blank, or a comment: a date line when its first word is the date word.
    if (at == end) return std::nullopt;
    const char* comment = at + 1;
    while (comment < end && IsBlank(*comment)) ++comment;
    const std::string_view rest(comment, static_cast<std::size_t>(end - comment));
    const auto first_word = [&rest](std::string_view word) {
      return rest.starts_with(word) && (rest.size() == word.size() || IsBlank(rest[word.size()]));
    };
    if (first_word(kTraceDateWord)) {
      TakeDateLine(rest.substr(kTraceDateWord.size()));
    } else if (first_word(kTraceStartWord)) {
      return TakeMarkLine(MarkKind::kStart, rest.substr(kTraceStartWord.size()));
    } else if (first_word(kTraceStopWord)) {
      return TakeMarkLine(MarkKind::kStop, rest.substr(kTraceStopWord.size()));
    } else if (first_word(kTraceTrunkWord) && !any_event_ && !trunk_) {
      std::string_view name = rest.substr(kTraceTrunkWord.size());
      while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
      while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
      if (!name.empty()) trunk_ = std::string(name);
    }
    return std::nullopt;
  }
  const std::string_view value_word = NextWord(at, end);
  const std::string_view extra = NextWord(at, end);

  const std::optional<std::int64_t> time_of_day = ParseTime(time_word);
  if (!time_of_day) Malformed("bad time " + QuotedText(time_word) + std::string(kLineForm));
  if (value_word.empty()) Malformed("no value after the time" + std::string(kLineForm));
  const std::optional<std::uint8_t> value = ParseValue(value_word);
  if (!value) {
    Malformed("bad value " + QuotedText(value_word) + " (a hexadecimal byte, 00 to FF)" +
              std::string(kLineForm));
  }
  if (!extra.empty()) Malformed(QuotedText(extra) + " after the value" + std::string(kLineForm));

  return ObservationOfStatus(Place(*time_of_day, time_word), *value);
}

std::vector<Observation> ParseTrace(std::string_view text, std::string_view file_name) {
  std::vector<Observation> events;
  std::size_t lines = 0;
  for (const char* at = text.data();
       (at = static_cast<const char*>(std::memchr(at, '\n', text.data() + text.size() - at))) !=
       nullptr;
       ++at) {
    ++lines;
  }
  events.reserve(lines + 1);
  TraceReader reader{std::string(file_name)};
  std::size_t line_start = 0;
  while (line_start < text.size()) {
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    if (std::optional<Observation> event =
            reader.Feed(text.substr(line_start, line_end - line_start));
        event && event->kind == Observation::Kind::kLineBits) {
      events.push_back(*event);
    }
    line_start = line_end + 1;
  }
  if (events.empty()) {
    throw TraceError("trace " + ShownText(file_name) +
                     " holds no event; give at least one line \"HH:MM:SS.f VALUE\"");
  }
  return events;
}

// Only composes the message; the caller must have established that the line was the last one and
// had no line end.
std::string TornLastLineWarning(std::string_view malformed) {
  return std::string(malformed) +
         "; it is the last line and has no line end, so it was cut short, and it is left out";
}

std::chrono::year_month_day TraceDate(std::int64_t time) {
  return std::chrono::year_month_day(std::chrono::sys_days(std::chrono::days(TraceDay(time))));
}

TimeOfDay TraceTimeOfDay(std::int64_t time) {
  // The division cuts off and does not round, so .259999 shows 25 hundredths and the time never
  // runs into the next second. An hour has 360000 hundredths and a minute 6000: 10:15:30.25 is
  // 3693025, giving 10, 15, 30 and 25.
  const std::int64_t hundredths = TraceMicrosecondOfDay(time) / (kMicrosecondsPerSecond / 100);
  return {static_cast<int>(hundredths / 360000), static_cast<int>(hundredths / 6000 % 60),
          static_cast<int>(hundredths / 100 % 60), static_cast<int>(hundredths % 100)};
}

std::string FormatTraceEvent(std::int64_t time_of_day_us, std::uint8_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::int64_t us = TraceMicrosecondOfDay(time_of_day_us);
  // "HH:MM:SS.ffffff VV\n"
  std::string text = "00:00:00.000000 00\n";
  // Fills a field from its right end, so short numbers keep leading zeros and the template's
  // separators stay in place.
  const auto put = [&text](std::size_t at, std::size_t digits, std::int64_t number) {
    for (std::size_t i = digits; i-- > 0; number /= 10)
      text[at + i] = static_cast<char>('0' + number % 10);
  };
  const std::int64_t seconds = us / kMicrosecondsPerSecond;
  put(0, 2, seconds / 3600);
  put(3, 2, seconds / 60 % 60);
  put(6, 2, seconds % 60);
  // Always six fraction digits, the most that ParseTime accepts, so a written time reads back
  // without loss.
  put(9, kFractionDigits, us % kMicrosecondsPerSecond);
  text[16] = kHex[value >> 4];
  text[17] = kHex[value & 0x0F];
  return text;
}

std::string FormatTraceEvent(std::int64_t time_of_day_us, const LineBits& bits) {
  return FormatTraceEvent(time_of_day_us, StatusOfLineBits(bits));
}

std::string UtcOffsetText(std::int32_t utc_offset_s) {
  const std::int32_t minutes = (utc_offset_s < 0 ? -utc_offset_s : utc_offset_s) / 60;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", utc_offset_s < 0 ? '-' : '+',
                static_cast<int>(minutes / 60 % 100), static_cast<int>(minutes % 60));
  return text;
}

std::string FormatTraceDate(std::chrono::year_month_day date,
                            std::optional<std::int32_t> utc_offset_s) {
  return std::string(1, kCommentStart) + " " + std::string(kTraceDateWord) + " " + DateText(date) +
         (utc_offset_s ? " " + UtcOffsetText(*utc_offset_s) : std::string()) + "\n";
}

std::string FormatTraceMark(MarkKind kind, std::int64_t time_of_day_us) {
  std::string time = FormatTraceEvent(time_of_day_us, 0);
  time.resize(time.find(' '));
  return std::string(1, kCommentStart) + " " +
         std::string(kind == MarkKind::kStart ? kTraceStartWord : kTraceStopWord) + " " + time +
         "\n";
}

std::optional<std::int64_t> UnstoppedEnd(std::string_view tail) {
  std::size_t end = tail.rfind('\n');
  while (end != std::string_view::npos && end > 0) {
    const std::size_t begin = tail.rfind('\n', end - 1);
    const std::size_t start = begin == std::string_view::npos ? 0 : begin + 1;
    const std::string_view line = tail.substr(start, end - start);
    try {
      TraceReader reader{std::string()};
      if (const std::optional<Observation> event = reader.Feed(line)) {
        if (event->kind == Observation::Kind::kMark && event->mark() == MarkKind::kStop) {
          return std::nullopt;
        }
        return TraceMicrosecondOfDay(event->time);
      }
    } catch (const TraceError&) {
      // A line torn by the unclean end, or cut at the tail's front (no cut of an event or mark
      // line parses as one): no time to go by.
    }
    if (begin == std::string_view::npos) break;
    end = begin;
  }
  return std::nullopt;
}

std::string FormatTraceTrunk(std::string_view name) {
  return std::string(1, kCommentStart) + " " + std::string(kTraceTrunkWord) + " " +
         ShownText(name) + "\n";
}

std::string FormatClockHeldComment() {
  return "# the clock was put back: the events keep the time above until it has passed again\n";
}

std::string FormatTornLineComment(std::string_view torn) {
  return "# a line cut short was taken off the end here: " + QuotedText(torn) + "\n";
}

TraceEnd ReadTraceEnd(std::string_view lines) {
  TraceReader reader("");
  TraceEnd end;
  std::size_t line_start = 0;
  while (line_start < lines.size()) {
    std::size_t line_end = lines.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = lines.size();
    try {
      if (std::optional<Observation> event =
              reader.Feed(lines.substr(line_start, line_end - line_start));
          event && event->kind == Observation::Kind::kLineBits) {
        end.last_event_time = event->time;
      }
    } catch (const TraceError&) {
    }
    line_start = line_end + 1;
  }
  end.reached_day = reader.reached_day();
  return end;
}

std::string FormatRecordingHeader(std::string_view port_setting, std::chrono::year_month_day date,
                                  std::optional<std::int32_t> utc_offset_s,
                                  std::string_view trunk) {
  const std::string comment = std::string(1, kCommentStart) + " ";
  return comment + std::string(kRecordingTitle) + "\n" + comment + std::string(kRecordingPortWord) +
         " " + ShownText(port_setting) + "\n" + (trunk.empty() ? "" : FormatTraceTrunk(trunk)) +
         FormatTraceDate(date, utc_offset_s);
}

}  // namespace veltrano
