// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/time_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace veltrano::analysis {
namespace {

// The date part, or nothing.
char* WriteDate(char* out, std::int64_t time, const InputInfo& info) {
  // The day is counted on the local clock, so a time shortly before midnight UTC can already fall
  // on the next date where the offset is positive.
  const std::int64_t day = TraceDay(info.LocalTime(time));
  if (info.dated) {
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
    const int year = static_cast<int>(date.year());
    // Only years 0 to 9999 get a full date; outside them the year number stands alone, without
    // month and day.
    if (year < 0 || year > 9999) {
      return out + std::snprintf(out, kMaxTimeText, "%d", year);  // beyond any recording
    }
    return WriteDateText(out, date);
  }
  if (day == 0) return out;
  return out + std::snprintf(out, kMaxTimeText, "+%lld", static_cast<long long>(day));
}

// "+01:00", where the input states an offset.
char* WriteOffset(char* out, std::int64_t time, const InputInfo& info) {
  const std::optional<std::int32_t> offset = info.UtcOffsetAt(time);
  // Returning `out` unmoved adds nothing, so callers can chain this without asking whether the
  // input has an offset.
  if (!offset) return out;
  const std::string text = UtcOffsetText(*offset);
  return std::copy(text.begin(), text.end(), out);
}

char* WriteTimeOfDay(char* out, std::int64_t time, const InputInfo& info) {
  return WriteTimeOfDayText(out, info.LocalTime(time), info.time_decimals);
}

}  // namespace

std::string DateText(std::int64_t time, const InputInfo& info) {
  char text[kMaxTimeText];
  // WriteDate gives the end of what it wrote; if that is still the start of `text`, the string is
  // empty.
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
  // An unmoved end means WriteDate wrote nothing (day 0 of an undated input), so no separator may
  // come before the time of day.
  if (at != text) *at++ = separator;
  char* end = WriteTimeOfDay(at, time, info);
  if (with_offset) end = WriteOffset(end, time, info);
  return std::string(text, end);
}

char* WriteTimeText(char* out, std::int64_t time, const InputInfo& info) {
  char* at = WriteDate(out, time, info);
  if (at != out) *at++ = 'T';
  return WriteOffset(WriteTimeOfDay(at, time, info), time, info);
}

std::string SecondsText(std::int64_t us, const InputInfo& info) {
  const bool negative = us < 0;
  // The sign is taken off first, because a value such as -50000 has 0 whole seconds and the
  // division alone would lose its minus.
  if (negative) us = -us;
  std::string text = (negative ? "-" : "") + std::to_string(us / kMicrosecondsPerSecond);
  if (info.time_decimals > 0) {
    // Adding a whole second keeps the leading zeros of the fraction: 50000 becomes "1050000", and
    // with five decimals the substring after the 1 is "05000". Further digits are cut off, not
    // rounded.
    std::string fraction = std::to_string(us % kMicrosecondsPerSecond + kMicrosecondsPerSecond);
    text += "." + fraction.substr(1, static_cast<std::size_t>(info.time_decimals));
  }
  return text;
}

}  // namespace veltrano::analysis
