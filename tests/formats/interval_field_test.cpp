// SPDX-License-Identifier: GPL-3.0-or-later
// The IntervalField: the worked values, and a property test against an exact decimal expansion
// of the single worked out digit by digit from its bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "doubles/fake_clock.h"
#include "formats/log_record.h"
#include "apps/monitor/monitor_run.h"
#include "platform/process/clock.h"

namespace veltrano {
namespace {

TEST(FormatInterval, WorkedValues) {
  struct Case {
    double interval;
    const char* field;
  };
  const Case cases[] = {
      {0.0, "    0.00000"},           {0.046875, "    0.04688"},   {0.054931640625, "    0.05493"},
      {0.015625, "    0.01563"},  // an exact half at the sixth decimal goes up
      {0.1, "    0.10000"},       // the single is 0.100000001490116...
      {0.999996, "    1.00000"},  // the single is 0.999996006...: the carry reaches the units
      {1.37890625, "    1.37891"},    {59.75, "   59.75000"},      {3600.0, " 3600.00000"},
      {12345.6789, "12345.67871"},  // the single is 12345.6787109375
      {86399.9921875, "86399.99219"}, {-0.5, "   -0.50000"},       {-9999.5, "-9999.50000"},
      {-10000.0, "%-10000.00000"},    {-86399.5, "%-86399.50000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    EXPECT_EQ(FormatInterval(c.interval), c.field);
  }
}

TEST(FormatInterval, NegativeValueRoundingToZeroKeepsItsSign) {
  EXPECT_EQ(FormatInterval(-0.000001), "   -0.00000");
  EXPECT_EQ(FormatInterval(-0.0000049), "   -0.00000");
  EXPECT_EQ(FormatInterval(-0.015625), "   -0.01563");  // halves go away from zero
}

TEST(FormatInterval, NarrowsTheDoubleBeforeRounding) {
  // 0.000005 lies above the half, but its nearest single lies below it.
  ASSERT_LT(static_cast<double>(0.000005f), 0.000005);
  EXPECT_EQ(FormatInterval(0.000005), "    0.00000");
  // A double that is an exact half but whose single is not: 1.000005 narrows to 1.00000500679...
  EXPECT_EQ(FormatInterval(1.000005), "    1.00001");
}

// The exact decimal value of a single, from its sign, significand and exponent: m * 2^e is
// m * 5^-e / 10^-e, so the digits of m * 5^-e (a big number, worked out in decimal) are the
// value's digits with -e of them after the point.
struct ExactDecimal {
  bool negative = false;
  std::string integer_digits;   // without leading zeros, "0" for none
  std::string fraction_digits;  // every digit of the exact value after the point
};

ExactDecimal ExpandExactly(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const int biased_exponent = static_cast<int>((bits >> 23) & 0xFF);
  std::uint64_t significand = bits & 0x7FFFFF;
  int exponent = -149;
  if (biased_exponent != 0) {
    significand |= 0x800000;
    exponent = biased_exponent - 150;
  }
  // Decimal digits, least significant first.
  std::vector<int> digits;
  for (std::uint64_t m = significand; m != 0; m /= 10) digits.push_back(static_cast<int>(m % 10));
  if (digits.empty()) digits.push_back(0);
  auto multiply = [&digits](int factor) {
    int carry = 0;
    for (int& digit : digits) {
      const int product = digit * factor + carry;
      digit = product % 10;
      carry = product / 10;
    }
    for (; carry != 0; carry /= 10) digits.push_back(carry % 10);
  };
  int fraction_places = 0;
  if (exponent >= 0) {
    for (int i = 0; i < exponent; ++i) multiply(2);
  } else {
    for (int i = 0; i < -exponent; ++i) multiply(5);
    fraction_places = -exponent;
  }
  while (static_cast<int>(digits.size()) <= fraction_places) digits.push_back(0);
  std::string text;
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
    text.push_back(static_cast<char>('0' + *digit));
  }
  ExactDecimal exact;
  exact.negative = (bits >> 31) != 0 && value != 0.0f;
  exact.integer_digits = text.substr(0, text.size() - fraction_places);
  exact.fraction_digits = text.substr(text.size() - fraction_places);
  exact.integer_digits.erase(
      0, std::min(exact.integer_digits.find_first_not_of('0'), exact.integer_digits.size() - 1));
  return exact;
}

// The field that the exact expansion gives: five decimals, halves up in magnitude, decimal carry.
std::string FieldFromExpansion(const ExactDecimal& exact) {
  std::string fraction = exact.fraction_digits;
  const bool round_up = fraction.size() > 5 && fraction[5] >= '5';
  fraction.resize(5, '0');
  std::string number = exact.integer_digits + fraction;  // in units of 0.00001
  if (round_up) {
    int at = static_cast<int>(number.size()) - 1;
    while (at >= 0 && number[at] == '9') number[at--] = '0';
    if (at < 0) {
      number.insert(number.begin(), '1');
    } else {
      ++number[at];
    }
  }
  std::string integer = number.substr(0, number.size() - 5);
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
  std::string text = (exact.negative ? "-" : "") + integer + "." + number.substr(number.size() - 5);
  if (text.size() <= 11) return std::string(11 - text.size(), ' ') + text;
  return "%" + text;
}

std::string Oracle(double interval) {
  return FieldFromExpansion(ExpandExactly(static_cast<float>(interval)));
}

TEST(FormatIntervalOracle, AgreesWithTheWorkedValues) {
  // The oracle itself, on values whose digits are known.
  EXPECT_EQ(Oracle(0.015625), "    0.01563");
  EXPECT_EQ(Oracle(12345.6789), "12345.67871");
  EXPECT_EQ(Oracle(-86399.5), "%-86399.50000");
  EXPECT_EQ(Oracle(0.999996), "    1.00000");
}

constexpr std::int64_t kHundredthsPerDay = 8640000;

float DayClockAt(std::int64_t hundredths) {
  const int seconds = static_cast<int>(hundredths / 100);
  FakeClock clock(TimeOfDay{seconds / 3600, seconds / 60 % 60, seconds % 60,
                            static_cast<int>(hundredths % 100)});
  return ReadDayClock(clock);
}

// Intervals between two clock readings, as the capture loop forms them.
TEST(FormatIntervalOracle, IntervalsBetweenClockReadings) {
  std::vector<std::int64_t> edges = {0, 1, 5, 50, 99, 100, 101, 8639999, 8639950, 8639900};
  for (std::int64_t seconds = 1; seconds <= 65536; seconds *= 2) {
    for (std::int64_t delta : {-1, 0, 1}) edges.push_back(seconds * 100 + delta);
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  for (std::int64_t start : edges) {
    for (std::int64_t change : edges) pairs.emplace_back(start, change);
  }
  std::mt19937_64 random(20240601);
  for (int i = 0; i < 100000; ++i) {
    const auto start = static_cast<std::int64_t>(random() % kHundredthsPerDay);
    // Short waits mostly, with some long ones and some across midnight.
    const std::int64_t wait = i % 4 == 0 ? static_cast<std::int64_t>(random() % kHundredthsPerDay)
                                         : static_cast<std::int64_t>(random() % 6000);
    pairs.emplace_back(start, (start + wait) % kHundredthsPerDay);
  }
  for (const auto& [start, change] : pairs) {
    const double interval =
        static_cast<double>(DayClockAt(change)) - static_cast<double>(DayClockAt(start));
    const std::string field = FormatInterval(interval);
    ASSERT_EQ(field, Oracle(interval)) << "from " << start << " to " << change << " hundredths";
  }
}

// Singles of every size below a day, and the exact halves at the sixth decimal (the odd
// multiples of 1/64).
TEST(FormatIntervalOracle, SinglesAndHalves) {
  std::mt19937 random(86399);
  std::vector<float> values = {
      0.0f,      1e-30f,         -1e-30f,         1.0e-5f,     5.0e-6f,    -5.0e-6f,    65536.0f,
      -65536.0f, 86399.9921875f, -86399.9921875f, 9999.99999f, -9999.999f, -9999.99999f};
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t exponent = 127 - 24 + random() % 41;  // 2^-24 up to 2^16
    const std::uint32_t bits = (random() & 0x80000000u) | (exponent << 23) | (random() & 0x7FFFFF);
    values.push_back(std::bit_cast<float>(bits));
  }
  for (int i = 0; i < 20000; ++i) {
    const auto odd = static_cast<float>(2 * (random() % (86400 * 32)) + 1);
    values.push_back((i % 2 == 0 ? odd : -odd) / 64.0f);
  }
  for (float value : values) {
    ASSERT_EQ(FormatInterval(value), Oracle(value)) << value;
  }
}

}  // namespace
}  // namespace veltrano
