// SPDX-License-Identifier: GPL-3.0-or-later
// The rules that turn a finished reply into what a question asks for: a text (the log-file name)
// or a 16-bit signed whole number (the signalling-type menu). Pure functions over the reply's
// bytes; a reply that does not convert says why, so that the question can answer it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltrano {

// Why a reply did not convert. kForm is answered with "Redo from start" alone; the other two
// write their reason line before it.
enum class ReplyFailure : std::uint8_t {
  kNone,
  kForm,          // the reply does not have the form of the rules
  kOverflow,      // a number outside -32768..32767, or beyond the range of a double
  kTypeMismatch,  // a type mark that the number does not allow
};

inline constexpr std::string_view kOverflowText = "Overflow";
inline constexpr std::string_view kTypeMismatchText = "Type mismatch";

// The reason line written for a failure; empty for kForm (and kNone), which have none.
std::string_view FailureReason(ReplyFailure failure);

struct TextConversion {
  ReplyFailure failure = ReplyFailure::kNone;  // kNone or kForm
  std::string text;
  bool ok() const { return failure == ReplyFailure::kNone; }
};

struct IntegerConversion {
  ReplyFailure failure = ReplyFailure::kNone;
  std::int16_t value = 0;  // 0 unless ok()
  bool ok() const { return failure == ReplyFailure::kNone; }
};

// The text rules: blanks at the start skipped; a quoted text runs to the next double quote (or
// the end) exactly as typed, and only blanks may follow it; an unquoted one runs to the end with
// its trailing blanks removed, and a comma in it fails the conversion.
TextConversion ConvertText(std::string_view reply);

// The number rules: the decimal form with blanks ignored between its characters and an optional
// E or D exponent; &H, &O and the lone & forms with the 16-bit reading of 32768..65535; one type
// mark (% & ! #); halves rounded to even; -32768..32767 or "Overflow".
IntegerConversion ConvertInteger(std::string_view reply);

}  // namespace veltrano
