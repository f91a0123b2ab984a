// SPDX-License-Identifier: GPL-3.0-or-later
#include "time/time_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace veltrano {
namespace {

// Writes dates, times of day and durations as text. The two Write functions fill a caller's buffer
// and return the end of the text, which callers must use because the usual path adds no
// terminating null; DateText and TimeOfDayText wrap them. The duration functions choose their unit
// by size, and they differ in how they round and in how much they keep.
constexpr int kLargestFourDigitYear = 9999;
constexpr int kMicrosecondDigits = 6;

// Holds for 0 to 99 only; a larger value would give a first character that is no digit.
char* TwoDigits(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

}  // namespace

char* WriteDateText(char* out, std::chrono::year_month_day date) {
  const int year = static_cast<int>(date.year());
  const unsigned month = static_cast<unsigned>(date.month());
  const unsigned day = static_cast<unsigned>(date.day());
  // Values too wide for the fixed digit pairs go through snprintf. The longest, such as
  // "-32767-255-255", is 14 characters and still fits the buffer with its null.
  if (year < 0 || year > kLargestFourDigitYear || month > 99 || day > 99) {
    return out + std::snprintf(out, kMaxDateText, "%04d-%02u-%02u", year, month, day);
  }
  out = TwoDigits(out, year / 100);
  out = TwoDigits(out, year % 100);
  *out++ = '-';
  out = TwoDigits(out, static_cast<int>(month));
  *out++ = '-';
  return TwoDigits(out, static_cast<int>(day));
}

std::string DateText(std::chrono::year_month_day date) {
  char text[kMaxDateText];
  return std::string(text, WriteDateText(text, date));
}

char* WriteTimeOfDayText(char* out, std::int64_t time, int decimals) {
  std::int64_t of_day = time % kMicrosecondsPerDay;
  // The remainder keeps the sign of the time, so -1 becomes the last microsecond of the day,
  // 23:59:59.999999.
  if (of_day < 0) of_day += kMicrosecondsPerDay;
  out = TwoDigits(out, static_cast<int>(of_day / kMicrosecondsPerHour));
  *out++ = ':';
  out = TwoDigits(out, static_cast<int>(of_day / kMicrosecondsPerMinute % 60));
  if (decimals < 0) return out;
  *out++ = ':';
  out = TwoDigits(out, static_cast<int>(of_day / kMicrosecondsPerSecond % 60));
  if (decimals > 0) {
    *out++ = '.';
    std::int64_t fraction = of_day % kMicrosecondsPerSecond;
    char digits[kMicrosecondDigits];
    // Filled from the right so that leading zeros stay: 5000 gives "005000". Copying the first
    // digits then cuts and never rounds, so 123999 with three decimals is "123".
    for (int i = kMicrosecondDigits - 1; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    // More than six decimals are held to the six digits there are.
    out = std::copy_n(digits, std::min(decimals, kMicrosecondDigits), out);
  }
  return out;
}

std::string TimeOfDayText(std::int64_t time, int decimals) {
  char text[kMaxTimeOfDayText];
  return std::string(text, WriteTimeOfDayText(text, time, decimals));
}

std::string DurationText(std::int64_t us) {
  char text[64];
  if (us < kMicrosecondsPerSecond) {
    std::snprintf(text, sizeof text, "%g ms", static_cast<double>(us) / 1000.0);
  } else if (us < kMicrosecondsPerMinute) {
    std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(us) / 1e6);
    // From ten seconds on one decimal is always shown: 12 s is "12.0 s", where %.3g would drop the
    // zero.
    if (us >= 10 * kMicrosecondsPerSecond) {
      std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(us) / 1e6);
    }
  } else if (us < kMicrosecondsPerHour) {
    // The width of four pads the seconds: 185.2 s is "3 min 05.2 s".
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

std::string FormatDuration(std::int64_t duration) {
  char text[48];
  const double seconds = static_cast<double>(duration) / kMicrosecondsPerSecond;
  if (duration < kMicrosecondsPerMillisecond) {
    std::snprintf(text, sizeof text, "%lld µs", static_cast<long long>(duration));
  } else if (duration < kMicrosecondsPerSecond) {
    std::snprintf(text, sizeof text, "%lld ms",
                  static_cast<long long>(duration / kMicrosecondsPerMillisecond));
  } else if (duration < 10 * kMicrosecondsPerSecond) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else if (duration < kMicrosecondsPerMinute) {
    // Cut down first, because %.0f alone would round 59.9 s up to "60 s".
    std::snprintf(text, sizeof text, "%.0f s", std::floor(seconds));
  } else if (duration < kMicrosecondsPerHour) {
    std::snprintf(text, sizeof text, "%lld min %lld s",
                  static_cast<long long>(duration / kMicrosecondsPerMinute),
                  static_cast<long long>(duration / kMicrosecondsPerSecond % 60));
  } else {
    // Seconds are dropped here: 7530 s is "2 h 5 min".
    std::snprintf(text, sizeof text, "%lld h %lld min",
                  static_cast<long long>(duration / kMicrosecondsPerHour),
                  static_cast<long long>(duration / kMicrosecondsPerMinute % 60));
  }
  return text;
}

std::string FormatMilliseconds(std::int64_t us) {
  std::string text = std::to_string(us / kMicrosecondsPerMillisecond);
  std::int64_t fraction = us % kMicrosecondsPerMillisecond;
  if (fraction < 0) fraction = -fraction;
  if (fraction != 0) {
    // Adding 1000 keeps the leading zeros: a fraction of 50 becomes "1050", then "050", then "05",
    // so 20050 is "20.05 ms". The fraction is not zero here, so the loop that strips zeros stops
    // at a digit.
    std::string digits = std::to_string(fraction + kMicrosecondsPerMillisecond).substr(1);
    while (digits.back() == '0') digits.pop_back();
    // Between -1 ms and 0 the whole part is "0" and has lost the sign, so it is put back: -800 is
    // "-0.8 ms". At -1500 the "-1" already carries it.
    if (us < 0 && us > -kMicrosecondsPerMillisecond) text = "-" + text;
    text += "." + digits;
  }
  return text + " ms";
}

}  // namespace veltrano
