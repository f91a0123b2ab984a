// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/monitor/console/reply_rules.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

namespace veltrano {

namespace {

constexpr char kBlank = ' ';
constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kPoint = '.';
constexpr char kRadixPrefix = '&';

// The type marks a number may carry: integer, long integer, single and double precision.
constexpr char kMarkInteger = '%';
constexpr char kMarkLong = '&';
constexpr char kMarkSingle = '!';
constexpr char kMarkDouble = '#';

constexpr std::int64_t kIntegerMin = std::numeric_limits<std::int16_t>::min();
constexpr std::int64_t kIntegerMax = std::numeric_limits<std::int16_t>::max();
constexpr std::int64_t kLongMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kLongMax = std::numeric_limits<std::int32_t>::max();

// The hexadecimal and octal digits are a 32-bit pattern; 32768..65535 read as 16 bits.
constexpr std::uint64_t kPatternLimit = 0xFFFFFFFFu;
constexpr std::uint64_t kSixteenBitHigh = 0x8000u;
constexpr std::uint64_t kSixteenBitSpan = 0x10000u;
constexpr std::uint64_t kThirtyTwoBitHigh = 0x80000000u;
constexpr std::uint64_t kThirtyTwoBitSpan = 0x100000000u;

// A whole number of more decimal digits than this is no 16-bit (or 32-bit) number.
constexpr std::size_t kIntegerDigits = 5;
constexpr std::size_t kLongDigits = 10;
// A value of more integer digits than this is at least 1 000 000: Overflow however it rounds.
constexpr std::int64_t kMostIntegerDigits = 6;
// The exponent is gathered up to this size; beyond it the value is out of range either way.
constexpr std::int64_t kExponentCap = 1'000'000'000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsMark(char c) {
  return c == kMarkInteger || c == kMarkLong || c == kMarkSingle || c == kMarkDouble;
}

bool IsExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// The value of c as a digit of base 8 or 16, or -1.
int RadixDigit(char c, int base) {
  int digit = -1;
  if (c >= '0' && c <= '9') {
    digit = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    digit = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    digit = c - 'a' + 10;
  }
  return digit < base ? digit : -1;
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == kBlank) ++at;
  return at;
}

IntegerConversion Failed(ReplyFailure failure) { return {failure, 0}; }

// The 16-bit result, or Overflow.
IntegerConversion InRange(std::int64_t value) {
  if (value < kIntegerMin || value > kIntegerMax) return Failed(ReplyFailure::kOverflow);
  return {ReplyFailure::kNone, static_cast<std::int16_t>(value)};
}

// Rounds a value of at most six integer digits to the nearest whole number, halves to even.
std::int64_t RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double rest = value - floor;  // exact for a value of this size
  std::int64_t whole = static_cast<std::int64_t>(floor);
  if (rest > 0.5 || (rest == 0.5 && whole % 2 != 0)) ++whole;
  return whole;
}

// The &H, &O and lone & forms; `digits` is what follows the ampersand.
IntegerConversion ConvertRadix(std::string_view digits) {
  std::size_t at = 0;
  int base = 8;
  if (at < digits.size() && (digits[at] == 'H' || digits[at] == 'h')) {
    base = 16;
    ++at;
  } else if (at < digits.size() && (digits[at] == 'O' || digits[at] == 'o')) {
    ++at;
  }
  std::uint64_t pattern = 0;
  bool beyond_32_bits = false;
  for (; at < digits.size(); ++at) {
    const int digit = RadixDigit(digits[at], base);
    if (digit < 0) break;
    if (!beyond_32_bits) {
      pattern = pattern * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
      beyond_32_bits = pattern > kPatternLimit;
    }
  }
  at = SkipBlanks(digits, at);
  char mark = 0;
  if (at < digits.size() && IsMark(digits[at])) mark = digits[at++];
  if (SkipBlanks(digits, at) != digits.size()) return Failed(ReplyFailure::kForm);

  // Digits that do not fit 32 bits make no pattern at all.
  if (beyond_32_bits) return Failed(ReplyFailure::kOverflow);
  auto value = static_cast<std::int64_t>(pattern);
  if (pattern >= kSixteenBitHigh && pattern < kSixteenBitSpan) {
    value -= static_cast<std::int64_t>(kSixteenBitSpan);
  } else if (pattern >= kThirtyTwoBitHigh) {
    value -= static_cast<std::int64_t>(kThirtyTwoBitSpan);
  }
  // A 32-bit pattern always suits the long-integer mark; the integer mark needs 16 bits.
  if (mark == kMarkInteger && (value < kIntegerMin || value > kIntegerMax)) {
    return Failed(ReplyFailure::kTypeMismatch);
  }
  return InRange(value);
}

// The decimal form, with every blank of the reply already taken out (blanks between its
// characters are ignored, and only blanks may stand around its mark).
IntegerConversion ConvertDecimal(std::string_view form) {
  std::size_t at = 0;
  bool negative = false;
  if (at < form.size() && (form[at] == '+' || form[at] == '-')) negative = form[at++] == '-';

  // The mantissa's digits, without the point; fraction_digits of them stand after it.
  std::string mantissa;
  std::int64_t fraction_digits = 0;
  while (at < form.size() && IsDigit(form[at])) mantissa.push_back(form[at++]);
  bool has_point = false;
  if (at < form.size() && form[at] == kPoint) {
    has_point = true;
    ++at;
    while (at < form.size() && IsDigit(form[at])) {
      mantissa.push_back(form[at++]);
      ++fraction_digits;
    }
  }
  // The exponent; a letter without digits is ignored (1E is 1).
  bool has_exponent_letter = false;
  std::int64_t exponent = 0;
  if (at < form.size() && IsExponentLetter(form[at])) {
    has_exponent_letter = true;
    ++at;
    bool exponent_negative = false;
    if (at < form.size() && (form[at] == '+' || form[at] == '-')) {
      exponent_negative = form[at++] == '-';
    }
    while (at < form.size() && IsDigit(form[at])) {
      if (exponent < kExponentCap) exponent = exponent * 10 + (form[at] - '0');
      ++at;
    }
    if (exponent_negative) exponent = -exponent;
  }
  char mark = 0;
  if (at < form.size() && IsMark(form[at])) mark = form[at++];
  if (at != form.size()) return Failed(ReplyFailure::kForm);

  // value = digits x 10^scale, with `magnitude` integer digits (10^(magnitude-1) <= value).
  // A form without digits before its exponent is 0, whatever the exponent says.
  const std::size_t first_significant = mantissa.find_first_not_of('0');
  const bool zero = first_significant == std::string::npos;
  const std::string_view digits =
      zero ? std::string_view() : std::string_view(mantissa).substr(first_significant);
  const std::int64_t scale = exponent - fraction_digits;
  const std::int64_t magnitude = static_cast<std::int64_t>(digits.size()) + scale;

  // The integer marks: written with digits only (no point, no exponent) and within their range.
  if (mark == kMarkInteger || mark == kMarkLong) {
    if (has_point || has_exponent_letter) return Failed(ReplyFailure::kTypeMismatch);
    const std::size_t most = mark == kMarkInteger ? kIntegerDigits : kLongDigits;
    if (digits.size() > most) return Failed(ReplyFailure::kTypeMismatch);
    std::int64_t whole = 0;
    for (char c : digits) whole = whole * 10 + (c - '0');
    if (negative) whole = -whole;
    const bool fits = mark == kMarkInteger ? whole >= kIntegerMin && whole <= kIntegerMax
                                           : whole >= kLongMin && whole <= kLongMax;
    if (!fits) return Failed(ReplyFailure::kTypeMismatch);
  }

  if (zero || magnitude < 0) return {ReplyFailure::kNone, 0};  // below 0.1: rounds to 0
  if (magnitude > kMostIntegerDigits) return Failed(ReplyFailure::kOverflow);

  // The correctly rounded double of the decimal value, then the nearest whole number.
  std::string exact(digits);
  exact.push_back('e');
  exact.append(std::to_string(scale));
  double value = 0;
  const auto [end, error] = std::from_chars(exact.data(), exact.data() + exact.size(), value);
  if (error != std::errc() || end != exact.data() + exact.size()) {
    return Failed(ReplyFailure::kOverflow);  // not reached: the value has at most six digits
  }
  const std::int64_t whole = RoundHalfEven(value);
  return InRange(negative ? -whole : whole);
}

}  // namespace

std::string_view FailureReason(ReplyFailure failure) {
  switch (failure) {
    case ReplyFailure::kOverflow:
      return kOverflowText;
    case ReplyFailure::kTypeMismatch:
      return kTypeMismatchText;
    case ReplyFailure::kNone:
    case ReplyFailure::kForm:
      break;
  }
  return {};
}

TextConversion ConvertText(std::string_view reply) {
  const std::size_t start = SkipBlanks(reply, 0);
  if (start < reply.size() && reply[start] == kQuote) {
    const std::size_t close = reply.find(kQuote, start + 1);
    if (close == std::string_view::npos)
      return {ReplyFailure::kNone, std::string(reply.substr(start + 1))};
    if (SkipBlanks(reply, close + 1) != reply.size()) return {ReplyFailure::kForm, {}};
    return {ReplyFailure::kNone, std::string(reply.substr(start + 1, close - start - 1))};
  }
  std::string_view text = reply.substr(start);
  if (text.find(kComma) != std::string_view::npos) return {ReplyFailure::kForm, {}};
  while (!text.empty() && text.back() == kBlank) text.remove_suffix(1);
  return {ReplyFailure::kNone, std::string(text)};
}

IntegerConversion ConvertInteger(std::string_view reply) {
  const std::size_t start = SkipBlanks(reply, 0);
  if (start == reply.size()) return {ReplyFailure::kNone, 0};
  if (reply[start] == kRadixPrefix) return ConvertRadix(reply.substr(start + 1));
  std::string form;
  form.reserve(reply.size() - start);
  for (char c : reply.substr(start)) {
    if (c != kBlank) form.push_back(c);
  }
  return ConvertDecimal(form);
}

}  // namespace veltrano
