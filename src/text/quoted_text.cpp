// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/quoted_text.h"

#include <cstdint>

#include "text/utf8.h"

namespace veltrano {
namespace {

// Turns outside text into a printable form, reading it one UTF-8 character at a time and sharing
// QuotedWithin for the escaping. QuotedText passes it the fixed limit, NameText the text's own
// size so that nothing is cut, and ShownText turns to quoting only when its scan finds a reason.
constexpr char kQuote = '"';
constexpr char kBackslash = '\\';

// The length of the valid UTF-8 character at text[at] (1 to 4), or 0 for an invalid byte.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const Utf8Character character = DecodeUtf8(text.substr(at));
  // A character broken off by the end of the text also gives 0, so its bytes are escaped one by
  // one.
  return character.result == Utf8Result::kCharacter ? character.length : 0;
}

bool IsControl(std::string_view character) {
  const auto first = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return first < 0x20 || first == 0x7F;
  // U+0080 to U+009F.
  return character.size() == 2 && first == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
}

void AppendEscaped(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : bytes) {
    // Where char is signed, a byte from 80 up would otherwise give a negative index into kHex.
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
}

// QuotedText, cut at `limit` bytes of the text.
std::string QuotedWithin(std::string_view text, std::size_t limit) {
  std::string quoted(1, kQuote);
  std::size_t at = 0;
  bool cut = false;
  while (at < text.size()) {
    std::size_t length = Utf8Length(text, at);
    const std::size_t taken = length == 0 ? 1 : length;
    // The limit counts bytes of the input, not of the escaped output. After 127 bytes, a 2-byte
    // character would reach 129 and is left out whole at a limit of 128.
    if (at + taken > limit) {
      cut = true;
      break;
    }
    std::string_view character = text.substr(at, taken);
    if (length == 0 || IsControl(character)) {
      AppendEscaped(quoted, character);
    } else if (character[0] == kQuote || character[0] == kBackslash) {
      quoted += kBackslash;
      quoted += character[0];
    } else {
      quoted += character;
    }
    at += taken;
  }
  quoted += kQuote;
  if (cut) quoted += kQuotedTextCutMark;
  return quoted;
}

}  // namespace

std::string QuotedText(std::string_view text) { return QuotedWithin(text, kQuotedTextLimit); }

std::string NameText(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8Length(text, at);
    // One invalid byte quotes the whole name from its start; control characters alone do not.
    if (length == 0) return QuotedWithin(text, text.size());
    at += length;
  }
  return std::string(text);
}

std::string ShownText(std::string_view text) {
  bool plain = !text.empty() && text.size() <= kQuotedTextLimit;
  for (std::size_t at = 0; plain && at < text.size();) {
    const std::size_t length = Utf8Length(text, at);
    if (length == 0 || IsControl(text.substr(at, length)) || text[at] == kQuote ||
        text[at] == kBackslash) {
      plain = false;
    }
    at += length == 0 ? 1 : length;
  }
  return plain ? std::string(text) : QuotedText(text);
}

}  // namespace veltrano
