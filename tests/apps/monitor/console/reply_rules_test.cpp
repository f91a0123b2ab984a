// SPDX-License-Identifier: GPL-3.0-or-later
// The text rules and the number rules, each as one table of replies and their results.
#include "apps/monitor/console/reply_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrano {
namespace {

using F = ReplyFailure;

struct NumberCase {
  // A std::string and not a C string, because one case has a NUL inside the reply, which must be
  // refused and not cut the text short.
  std::string reply;
  // The form is judged before the range: "40000x" is kForm although its number is too large as
  // well.
  F failure;
  std::int16_t value;  // when failure is kNone
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << '"' << c.reply << '"'; }

class NumberRules : public testing::TestWithParam<NumberCase> {};

// The value is compared only on success, so the 0 in the failing rows of the table is a filler and
// promises nothing about what ConvertInteger leaves there.
TEST_P(NumberRules, ConvertsAsTheRulesSay) {
  const NumberCase& c = GetParam();
  const IntegerConversion result = ConvertInteger(c.reply);
  EXPECT_EQ(result.failure, c.failure);
  if (c.failure == F::kNone) {
    EXPECT_EQ(result.value, c.value);
  }
}

// Rounding comes before the range check: "-32768.5" goes to the even -32768 and fits, while
// "32767.5" goes to 32768 and overflows. A % takes whole numbers in range without an exponent, so
// "1E3%" is a type mismatch although 1000 would fit. With & a number too large for 16 bits
// overflows, but one too large for 32 bits, such as 3000000000, is a type mismatch. Hexadecimal
// 8000 to FFFF is read as negative: 65535 - 65536 = -1. "&HFFFF8000" is a negative 32-bit number
// that still fits, "&H10000" is 65536 and does not.
INSTANTIATE_TEST_SUITE_P(
    Replies, NumberRules,
    testing::Values(
        // Plain numbers, blanks around and between.
        NumberCase{"2", F::kNone, 2}, NumberCase{" 3 ", F::kNone, 3},
        NumberCase{"1 2", F::kNone, 12}, NumberCase{" - 1 2 . 5 ", F::kNone, -12},
        NumberCase{"-32768", F::kNone, -32768}, NumberCase{"32767", F::kNone, 32767},
        NumberCase{"+7", F::kNone, 7}, NumberCase{"007", F::kNone, 7},
        // Rounding, halves to even.
        NumberCase{"2.9", F::kNone, 3}, NumberCase{"2.5", F::kNone, 2},
        NumberCase{"3.5", F::kNone, 4}, NumberCase{"-2.5", F::kNone, -2},
        NumberCase{".5", F::kNone, 0}, NumberCase{"0.51", F::kNone, 1},
        NumberCase{"-32768.5", F::kNone, -32768}, NumberCase{"32766.5", F::kNone, 32766},
        // Exponents, E or D in either case, blanks inside.
        NumberCase{"1D2", F::kNone, 100}, NumberCase{"1 E 3", F::kNone, 1000},
        NumberCase{"25e-1", F::kNone, 2}, NumberCase{"35d-1", F::kNone, 4},
        NumberCase{"1E", F::kNone, 1}, NumberCase{"1E+", F::kNone, 1},
        NumberCase{"0.00032767E8", F::kNone, 32767}, NumberCase{"1E-400", F::kNone, 0},
        NumberCase{"1234567E-3", F::kNone, 1235}, NumberCase{"32767.4999", F::kNone, 32767},
        NumberCase{"1E-99999999999999999999", F::kNone, 0},
        // Forms without digits before the exponent are 0; so is an empty reply.
        NumberCase{"", F::kNone, 0}, NumberCase{"   ", F::kNone, 0}, NumberCase{"+", F::kNone, 0},
        NumberCase{"-", F::kNone, 0}, NumberCase{".", F::kNone, 0}, NumberCase{"E", F::kNone, 0},
        NumberCase{"E5", F::kNone, 0}, NumberCase{"-E99999", F::kNone, 0},
        // Type marks.
        NumberCase{"3%", F::kNone, 3}, NumberCase{"3 %", F::kNone, 3},
        NumberCase{"-32768%", F::kNone, -32768}, NumberCase{"5&", F::kNone, 5},
        NumberCase{"2.5!", F::kNone, 2}, NumberCase{"1E3#", F::kNone, 1000},
        NumberCase{"2.5%", F::kTypeMismatch, 0}, NumberCase{"40000%", F::kTypeMismatch, 0},
        NumberCase{"1E3%", F::kTypeMismatch, 0}, NumberCase{"1E%", F::kTypeMismatch, 0},
        NumberCase{"3000000000&", F::kTypeMismatch, 0},
        NumberCase{"99999999999999999999999%", F::kTypeMismatch, 0},
        NumberCase{"40000&", F::kOverflow, 0}, NumberCase{"40000#", F::kOverflow, 0},
        // Out of range.
        NumberCase{"40000", F::kOverflow, 0}, NumberCase{"-40000", F::kOverflow, 0},
        NumberCase{"32767.5", F::kOverflow, 0}, NumberCase{"-32768.51", F::kOverflow, 0},
        NumberCase{"-32768.5000001", F::kOverflow, 0}, NumberCase{"32768", F::kOverflow, 0},
        NumberCase{"1E400", F::kOverflow, 0}, NumberCase{"1E99999999999999999999", F::kOverflow, 0},
        NumberCase{std::string(300, '9'), F::kOverflow, 0},
        // Hexadecimal and octal, with the 16-bit reading of 32768..65535.
        NumberCase{"&H3", F::kNone, 3}, NumberCase{"&h1f", F::kNone, 31},
        NumberCase{"&HFFFF", F::kNone, -1}, NumberCase{"&H8000", F::kNone, -32768},
        NumberCase{"&H7FFF", F::kNone, 32767}, NumberCase{"&HFFFFFFFF", F::kNone, -1},
        NumberCase{"&HFFFF8000", F::kNone, -32768}, NumberCase{"&H000000000001", F::kNone, 1},
        NumberCase{"&777", F::kNone, 511}, NumberCase{"&O17", F::kNone, 15},
        NumberCase{"&o17 ", F::kNone, 15}, NumberCase{"&", F::kNone, 0},
        NumberCase{"&H", F::kNone, 0}, NumberCase{"&O", F::kNone, 0},
        NumberCase{"&HFFFF%", F::kNone, -1}, NumberCase{"&H10 #", F::kNone, 16},
        NumberCase{"&H10000", F::kOverflow, 0}, NumberCase{"&H80000000", F::kOverflow, 0},
        NumberCase{"&H100000000", F::kOverflow, 0}, NumberCase{"&H10000%", F::kTypeMismatch, 0},
        NumberCase{"&H 3", F::kForm, 0}, NumberCase{"& H1", F::kForm, 0},
        NumberCase{"&8", F::kForm, 0}, NumberCase{"&HG", F::kForm, 0},
        NumberCase{"&H-5", F::kForm, 0},
        // Not the form of the rules.
        NumberCase{"abc", F::kForm, 0}, NumberCase{"3x", F::kForm, 0},
        NumberCase{"1,2", F::kForm, 0}, NumberCase{"3%%", F::kForm, 0},
        NumberCase{"1.2.3", F::kForm, 0}, NumberCase{"--1", F::kForm, 0},
        NumberCase{"40000x", F::kForm, 0}, NumberCase{"1E3E3", F::kForm, 0},
        NumberCase{std::string("1\0", 2), F::kForm, 0}));

struct TextCase {
  std::string reply;
  bool ok;
  // The text without the blanks around it and without its quotes. It is left empty, and not
  // compared, where ok is false.
  std::string text;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << '"' << c.reply << '"'; }

class TextRules : public testing::TestWithParam<TextCase> {};

// A text can fail in one way only, by its form, since it has neither a range nor a type mark.
TEST_P(TextRules, ConvertsAsTheRulesSay) {
  const TextCase& c = GetParam();
  const TextConversion result = ConvertText(c.reply);
  EXPECT_EQ(result.ok(), c.ok);
  if (c.ok) {
    EXPECT_EQ(result.text, c.text);
  } else {
    EXPECT_EQ(result.failure, F::kForm);
  }
}

// A quote counts only as the first character after the blanks: in a"b" the quotes are ordinary
// text. A quoted text keeps its blanks and commas and may lack the closing quote. After a closing
// quote only blanks may follow, so a doubled quote is no way to write one and "a"" is refused.
INSTANTIATE_TEST_SUITE_P(
    Replies, TextRules,
    testing::Values(TextCase{"run1", true, "run1"}, TextCase{"  run1  ", true, "run1"},
                    TextCase{"\"  run1  \"", true, "  run1  "},
                    TextCase{"  \"run1\"  ", true, "run1"}, TextCase{"a b ", true, "a b"},
                    TextCase{"a,b", false, ""}, TextCase{"a,", false, ""},
                    TextCase{"\"a,b\"", true, "a,b"}, TextCase{"\"a,b", true, "a,b"},
                    TextCase{"", true, ""}, TextCase{"    ", true, ""}, TextCase{"\"\"", true, ""},
                    TextCase{"\"", true, ""}, TextCase{"\"a\"b", false, ""},
                    TextCase{"\"a\",b", false, ""}, TextCase{"\"a\"\"", false, ""},
                    TextCase{"a\"b\"", true, "a\"b\""},
                    TextCase{"\x82\xA2\xAE\xA4", true, "\x82\xA2\xAE\xA4"}));

TEST(FailureReason, OnlyOverflowAndTypeMismatchHaveALine) {
  EXPECT_EQ(FailureReason(F::kOverflow), "Overflow");
  EXPECT_EQ(FailureReason(F::kTypeMismatch), "Type mismatch");
  // The empty reason is why the dialogue for a malformed reply goes straight to "Redo from start".
  EXPECT_TRUE(FailureReason(F::kForm).empty());
}

}  // namespace
}  // namespace veltrano
