// The headings and the ChangeRecord: the lines that go to the screen and to the LogFile once
// capturing is about to begin and for every change.
#include "records/records.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "failure/errors.h"
#include "records/headings.h"

namespace veltrano {
namespace {

constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;
constexpr int kHalfSecondInHundredths = 50;

void AppendTwoDigits(std::string& text, int value) {
  text.push_back(static_cast<char>('0' + value / 10));
  text.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

std::string FormatTimeOfDay(Clock& clock) {
  const TimeOfDay now = clock.ReadTimeOfDay();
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
