// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 866, the encoding of every text of the system, and its glyphs on a UTF-8 terminal.
// One 256-entry table maps each byte to the Unicode character the PC display shows for it,
// the control bytes included (0x01 is ☺, 0x7F is ⌂).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrano {

// The Unicode character that the display shows for a code page 866 byte.
char32_t Cp866Glyph(std::uint8_t byte);

// The code page 866 byte of a typed character (printable ASCII or the upper half), if it has one.
std::optional<std::uint8_t> Cp866FromUnicode(char32_t code_point);

void AppendUtf8(char32_t code_point, std::string& out);

// Each byte as its glyph, in UTF-8.
std::string Cp866ToUtf8(std::string_view bytes);

}  // namespace veltrano
