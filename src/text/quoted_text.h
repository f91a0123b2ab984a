// SPDX-License-Identifier: GPL-3.0-or-later
// Text from outside (a word of a trace line, a path, a setting's value) as a message on standard
// error shows it: never able to drive the operator's terminal, never longer than a line.
//
// QuotedText puts the text in double quotes. Inside them every C0 control (00 to 1F), DEL (7F),
// every C1 control written in UTF-8 (U+0080 to U+009F, the bytes C2 80 to C2 9F) and every byte
// that is not part of valid UTF-8 is written \xNN (upper-case hex, one a byte); a double quote is
// \" and a backslash \\; the rest of valid UTF-8 stands as it is. A text longer than
// kQuotedTextLimit bytes is cut there (never inside a character) and the mark kQuotedTextCutMark
// follows the closing quote.
//
// ShownText is the text as it is when nothing in it needs quoting (not empty, within the limit,
// no quote, backslash, control or invalid byte), and QuotedText otherwise: a plain path or value
// reads as it was typed, anything else is quoted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrano {

inline constexpr std::size_t kQuotedTextLimit = 128;  // bytes of the text shown
inline constexpr std::string_view kQuotedTextCutMark = "...";

std::string QuotedText(std::string_view text);
std::string ShownText(std::string_view text);

// A name from outside (a trunk's, from a folder's name or a recording's header; an input's)
// as the outputs carry it, in JSON, CSV, a metric's label and a call's id: the name itself
// when it is valid UTF-8 (each output escapes what its syntax needs), and otherwise as
// QuotedText writes it but whole, never cut, so that the output stays valid UTF-8 and two
// names stay two.
std::string NameText(std::string_view text);

}  // namespace veltrano
