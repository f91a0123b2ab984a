// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one UTF-8 character: what the terminal's input and the quoting of outside text for a
// message both need. Only the shortest form is UTF-8: overlong forms, surrogates and code points
// past U+10FFFF are invalid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veltrano {

enum class Utf8Result : std::uint8_t {
  kCharacter,   // a whole character: `length` bytes, `code_point`
  kIncomplete,  // valid so far, but the bytes end before the character does
  kInvalid,     // the first byte cannot start a character, or a later one cannot go on with it
};

struct Utf8Character {
  Utf8Result result = Utf8Result::kInvalid;
  std::size_t length = 1;
  char32_t code_point = 0;
};

// The character at the front of bytes (not empty).
constexpr Utf8Character DecodeUtf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {Utf8Result::kCharacter, 1, lead};
  std::size_t length = 0;
  char32_t code_point = 0;
  unsigned char low = 0x80;  // the range of the second byte; every later one is 80 to BF
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return {Utf8Result::kIncomplete, i, 0};
    const auto next = static_cast<unsigned char>(bytes[i]);
    if (next < low || next > high) return {};
    low = 0x80;
    high = 0xBF;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return {Utf8Result::kCharacter, length, code_point};
}

}  // namespace veltrano
