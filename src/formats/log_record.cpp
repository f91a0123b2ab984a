// SPDX-License-Identifier: GPL-3.0-or-later
// The ChangeRecord's fields, written as the monitor writes them and read back as they were
// written.
#include "formats/log_record.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "text/quoted_text.h"

namespace veltrano {
namespace {

constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;
constexpr int kHalfSecondInHundredths = 50;
constexpr int kLastHourOfTheClock = 24;  // the last half second of the day shows 24:00:00

void AppendTwoDigits(std::string& text, int value) {
  text.push_back(static_cast<char>('0' + value / 10));
  text.push_back(static_cast<char>('0' + value % 10));
}

int Digit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

std::optional<int> TwoDigits(std::string_view text, std::size_t at, int limit) {
  const int high = Digit(text[at]);
  const int low = Digit(text[at + 1]);
  if (high < 0 || low < 0 || high * 10 + low > limit) return std::nullopt;
  return high * 10 + low;
}

// "HH:MM:SS" as seconds since midnight.
std::optional<std::int64_t> TimeOfDaySeconds(std::string_view field) {
  if (field[2] != ':' || field[5] != ':') return std::nullopt;
  const std::optional<int> hours = TwoDigits(field, 0, kLastHourOfTheClock);
  const std::optional<int> minutes = TwoDigits(field, 3, kMinutesPerHour - 1);
  const std::optional<int> seconds = TwoDigits(field, 6, kSecondsPerMinute - 1);
  if (!hours || !minutes || !seconds) return std::nullopt;
  // The clock's last hour has one time only: 24:00:00, the day's last half second rounded up.
  if (*hours == kLastHourOfTheClock && (*minutes != 0 || *seconds != 0)) return std::nullopt;
  return (*hours * 60LL + *minutes) * 60 + *seconds;
}

// An interval text ("-0.50000", "59.75000") in units of the fifth decimal; `used` is its length.
std::optional<std::int64_t> IntervalUnits(std::string_view text, std::size_t& used) {
  std::size_t at = 0;
  const bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  std::int64_t whole = 0;
  const std::size_t whole_start = at;
  while (at < text.size() && Digit(text[at]) >= 0 && at - whole_start < 6) {
    whole = whole * 10 + Digit(text[at++]);
  }
  if (at == whole_start || at >= text.size() || text[at] != '.') return std::nullopt;
  ++at;
  std::int64_t fraction = 0;
  for (int place = 0; place < kIntervalDecimals; ++place, ++at) {
    if (at >= text.size() || Digit(text[at]) < 0) return std::nullopt;
    fraction = fraction * 10 + Digit(text[at]);
  }
  used = at;
  const std::int64_t units = whole * static_cast<std::int64_t>(kIntervalScale) + fraction;
  return negative ? -units : units;
}

LogRecordReading Fault(std::string fault) { return {std::nullopt, std::move(fault)}; }

}  // namespace

std::string TimeOfDayField(const TimeOfDay& now) {
  int hours = now.hours;
  int minutes = now.minutes;
  int seconds = now.seconds;
  // Rounded to the nearest second. The hour is not wrapped: the last half second of the day
  // shows 24:00:00.
  if (now.hundredths >= kHalfSecondInHundredths && ++seconds == kSecondsPerMinute) {
    seconds = 0;
    if (++minutes == kMinutesPerHour) {
      minutes = 0;
      ++hours;
    }
  }
  std::string text;
  text.reserve(kTimeOfDayWidth);
  AppendTwoDigits(text, hours);
  text.push_back(':');
  AppendTwoDigits(text, minutes);
  text.push_back(':');
  AppendTwoDigits(text, seconds);
  return text;
}

std::string FormatInterval(double interval) {
  // The interval is shown as the single-precision value nearest to it, and every digit comes from
  // that single's exact value. Its magnitude times 100000 is exact in a double: a single carries
  // 24 significant bits and 100000 = 3125 * 2^5 with 3125 below 2^12, so the product needs at
  // most 36 of the double's 53 bits, and the double's exponent range covers every single times
  // 100000. Rounding that product to a whole number, halves up, is therefore the exact rounding of
  // the magnitude to five decimals: floor() is exact, the remainder after it is exact (it is the
  // product's fraction bits), and it is compared with the exact half.
  //
  // The interval is a difference of two DayClock readings, so its magnitude is below 86400 s and
  // the scaled value fits easily in 64 bits.
  const float single = static_cast<float>(interval);
  const bool negative = single < 0.0f;
  const double scaled =
      std::fabs(static_cast<double>(single)) * static_cast<double>(kIntervalScale);
  const double whole = std::floor(scaled);
  std::uint64_t units = static_cast<std::uint64_t>(whole);
  if (scaled - whole >= 0.5) ++units;

  // Sign, integer part without leading zeros ("0" below 1), point, five decimals.
  char digits[48];
  char* at = digits;
  if (negative) *at++ = '-';  // kept even when the magnitude rounds to 0
  at = std::to_chars(at, digits + sizeof digits, units / kIntervalScale).ptr;
  *at++ = '.';
  std::uint64_t fraction = units % kIntervalScale;
  for (int place = kIntervalDecimals - 1; place >= 0; --place) {
    at[place] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  at += kIntervalDecimals;
  const std::string_view text(digits, static_cast<std::size_t>(at - digits));

  std::string field;
  if (text.size() <= kIntervalWidth) {
    field.assign(kIntervalWidth - text.size(), ' ');
  } else {
    field.push_back(kIntervalOverflowMark);  // too long for the field: written in full, no blanks
  }
  field.append(text);
  return field;
}

std::optional<SignallingType> HeadingSystem(std::string_view heading3) {
  std::optional<SignallingType> system;
  for (SignallingType t = kFirstSignallingType; t <= kLastSignallingType; ++t) {
    if (heading3.size() == kHeading3.size() + Title(t).size() && heading3.starts_with(kHeading3) &&
        heading3.ends_with(Title(t))) {
      system = t;
    }
  }
  return system;
}

LogRecordReading ReadLogRecord(std::string_view line, SignallingType system) {
  if (line.size() < kTimeOfDayWidth + kIntervalWidth) return Fault("a record line is too short");
  LogRecord record;
  const std::optional<std::int64_t> seconds = TimeOfDaySeconds(line.substr(0, kTimeOfDayWidth));
  if (!seconds) return Fault("bad time of day " + QuotedText(line.substr(0, kTimeOfDayWidth)));
  record.seconds = *seconds;

  // The interval: right-aligned in its field, or "%" and the whole text when it is longer.
  std::size_t at = kTimeOfDayWidth;
  std::size_t field_end = kTimeOfDayWidth + kIntervalWidth;
  const bool overflow = line[at] == kIntervalOverflowMark;
  if (overflow) {
    ++at;
  } else {
    while (at < field_end && line[at] == ' ') ++at;
  }
  std::size_t used = 0;
  const std::optional<std::int64_t> units =
      IntervalUnits(line.substr(at, overflow ? std::string_view::npos : field_end - at), used);
  if (!units || (!overflow && at + used != field_end)) return Fault("bad interval");
  if (overflow) field_end = at + used;
  record.interval_units = *units;

  const std::string_view code_line = line.substr(field_end);
  const CodeTable table = LoadCodeTable(system);
  std::optional<LineCode> code;
  for (LineCode c = 0; c < kCodeCount; ++c) {
    if (table[static_cast<std::size_t>(c)] == code_line) code = c;
  }
  if (!code) return Fault("the code-table line is none of this system's");
  record.code = *code;
  return {record, {}};
}

}  // namespace veltrano
