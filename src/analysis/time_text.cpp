/*
 * Turns a trace's microsecond times and durations into the texts the outputs show. Points in time
 * go through InputInfo, which supplies the local time, the decimals, the UTC offset and whether
 * days have calendar dates. Each private writer puts one part at a given position and returns the
 * position after it, so the public functions can chain date, time of day and offset in one buffer.
 * Durations are formatted straight from the count.
 */
#include "analysis/time_text.h"

#include <chrono>
#include <algorithm>
#include <cstdio>

namespace veltrano::analysis {
namespace {

constexpr std::int64_t kMicrosecondsPerMinute = 60 * kMicrosecondsPerSecond;
constexpr std::int64_t kMicrosecondsPerHour = 60 * kMicrosecondsPerMinute;

// Takes 0 to 99 only, as the tens become a single character: 7 gives "07". No terminator is
// written.
char* TwoDigits(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

// The date part, or nothing.
char* WriteDate(char* out, std::int64_t time, const InputInfo& info) {
  const std::int64_t day = TraceDay(info.LocalTime(time));
  if (info.dated) {
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
    const int year = static_cast<int>(date.year());
    if (year < 0 || year > 9999) {
      return out + std::snprintf(out, kMaxTimeText, "%d", year);  // beyond any recording
    }
    out = TwoDigits(out, year / 100);
    out = TwoDigits(out, year % 100);
    *out++ = '-';
    out = TwoDigits(out, static_cast<int>(static_cast<unsigned>(date.month())));
    *out++ = '-';
    return TwoDigits(out, static_cast<int>(static_cast<unsigned>(date.day())));
  }
  // Without dates the first day stays unmarked and a later one shows its number, so day 2 gives
  // "+2". The terminator snprintf adds lies at the returned position, where the next part
  // overwrites it.
  if (day == 0) return out;
  return out + std::snprintf(out, kMaxTimeText, "+%lld", static_cast<long long>(day));
}

// "+01:00", where the input states an offset.
char* WriteOffset(char* out, std::int64_t time, const InputInfo& info) {
  const std::optional<std::int32_t> offset = info.UtcOffsetAt(time);
  if (!offset) return out;
  const std::string text = UtcOffsetText(*offset);
  return std::copy(text.begin(), text.end(), out);
}

char* WriteTimeOfDay(char* out, std::int64_t time, const InputInfo& info) {
  std::int64_t of_day = TraceMicrosecondOfDay(info.LocalTime(time));
  const int hours = static_cast<int>(of_day / kMicrosecondsPerHour);
  of_day %= kMicrosecondsPerHour;
  const int minutes = static_cast<int>(of_day / kMicrosecondsPerMinute);
  of_day %= kMicrosecondsPerMinute;
  const int seconds = static_cast<int>(of_day / kMicrosecondsPerSecond);
  std::int64_t fraction = of_day % kMicrosecondsPerSecond;
  out = TwoDigits(out, hours);
  *out++ = ':';
  out = TwoDigits(out, minutes);
  *out++ = ':';
  out = TwoDigits(out, seconds);
  if (info.time_decimals > 0) {
    *out++ = '.';
    char digits[6];
    // Filled from the last digit back so that leading zeros stay: 50000 us gives 050000, of which
    // three decimals show .050, cut and not rounded.
    for (int i = 5; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    for (int i = 0; i < info.time_decimals && i < 6; ++i) *out++ = digits[i];
  }
  return out;
}

}  // namespace

std::string DateText(std::int64_t time, const InputInfo& info) {
  char text[kMaxTimeText];
  return std::string(text, WriteDate(text, time, info));
}

std::string TimeOfDayText(std::int64_t time, const InputInfo& info, bool with_offset) {
  char text[kMaxTimeText];
  char* end = WriteTimeOfDay(text, time, info);
  if (with_offset) end = WriteOffset(end, time, info);
  return std::string(text, end);
}

std::string TimeText(std::int64_t time, const InputInfo& info, char separator, bool with_offset) {
  char text[kMaxTimeText];
  char* at = WriteDate(text, time, info);
  // An undated first day writes no date, and then no separator may lead the text.
  if (at != text) *at++ = separator;
  char* end = WriteTimeOfDay(at, time, info);
  if (with_offset) end = WriteOffset(end, time, info);
  return std::string(text, end);
}

// Needs room for kMaxTimeText characters at `out`; the returned end marks the length, as the text
// is not terminated.
char* WriteTimeText(char* out, std::int64_t time, const InputInfo& info) {
  char* at = WriteDate(out, time, info);
  if (at != out) *at++ = 'T';
  return WriteOffset(WriteTimeOfDay(at, time, info), time, info);
}

std::string SecondsText(std::int64_t us, const InputInfo& info) {
  const bool negative = us < 0;
  // The sign is taken off first, because -500000 / 1000000 is 0 and would lose it.
  if (negative) us = -us;
  std::string text = (negative ? "-" : "") + std::to_string(us / kMicrosecondsPerSecond);
  if (info.time_decimals > 0) {
    // The added second keeps the leading zeros: 50000 becomes 1050000, and without its first digit
    // 050000 is left to cut.
    std::string fraction = std::to_string(us % kMicrosecondsPerSecond + kMicrosecondsPerSecond);
    text += "." + fraction.substr(1, static_cast<std::size_t>(info.time_decimals));
  }
  return text;
}

std::string DurationText(std::int64_t us) {
  char text[64];
  if (us < kMicrosecondsPerSecond) {
    std::snprintf(text, sizeof text, "%g ms", static_cast<double>(us) / 1000.0);
  } else if (us < kMicrosecondsPerMinute) {
    std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(us) / 1e6);
    // From ten seconds on, one fixed decimal replaces the three significant digits: 2.54 s, but
    // 12.3 s.
    if (us >= 10 * kMicrosecondsPerSecond) {
      std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(us) / 1e6);
    }
  } else if (us < kMicrosecondsPerHour) {
    // The width of four counts the point and pads the seconds: 61500000 us gives "1 min 01.5 s".
    std::snprintf(text, sizeof text, "%lld min %04.1f s",
                  static_cast<long long>(us / kMicrosecondsPerMinute),
                  static_cast<double>(us % kMicrosecondsPerMinute) / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s",
                  static_cast<long long>(us / kMicrosecondsPerHour),
                  static_cast<long long>(us % kMicrosecondsPerHour / kMicrosecondsPerMinute),
                  static_cast<long long>(us % kMicrosecondsPerMinute / kMicrosecondsPerSecond));
  }
  return text;
}

}  // namespace veltrano::analysis
