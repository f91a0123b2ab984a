// SPDX-License-Identifier: GPL-3.0-or-later
// The one glyph table of code page 866: its upper half checked against the C library's own CP866
// converter, the control bytes against the PC's glyphs for them.
#include "text/cp866.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

namespace veltrano {
namespace {

std::string Utf8(char32_t code_point) {
  std::string out;
  AppendUtf8(code_point, out);
  return out;
}

// One byte through iconv's CP866 to UTF-8.
std::string IconvCp866(std::uint8_t byte) {
  iconv_t converter = iconv_open("UTF-8", "CP866");
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* in_at = in;
  char* out_at = out;
  std::size_t in_left = sizeof in;
  std::size_t out_left = sizeof out;
  const std::size_t result = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) return {};
  return std::string(out, static_cast<std::size_t>(out_at - out));
}

TEST(Cp866, UpperHalfIsTheCLibrarysCp866) {
  iconv_t probe = iconv_open("UTF-8", "CP866");
  if (probe == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "the C library has no CP866";
  iconv_close(probe);
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(Utf8(Cp866Glyph(b)), IconvCp866(b)) << "byte 0x" << std::hex << byte;
    // The keyboard's way back gives the same byte.
    EXPECT_EQ(Cp866FromUnicode(Cp866Glyph(b)), b) << "byte 0x" << std::hex << byte;
  }
}

TEST(Cp866, PrintableAsciiIsItself) {
  for (int byte = 0x20; byte <= 0x7E; ++byte) {
    EXPECT_EQ(Cp866Glyph(static_cast<std::uint8_t>(byte)), static_cast<char32_t>(byte));
  }
}

// The display shows the control bytes as pictures, never as controls: no glyph is a C0 or C1
// control character, so no byte can reach a terminal as one.
TEST(Cp866, ControlBytesShowThePcGlyphs) {
  const struct {
    std::uint8_t byte;
    char32_t glyph;
  } kCases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x02, U'☻'}, {0x03, U'♥'}, {0x07, U'•'}, {0x08, U'◘'},
      {0x0A, U'◙'}, {0x0D, U'♪'}, {0x1A, U'→'}, {0x1B, U'←'}, {0x1F, U'▼'}, {0x7F, U'⌂'},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Cp866Glyph(c.byte), c.glyph) << "byte 0x" << std::hex << int{c.byte};
  }
  for (int byte = 0; byte <= 0xFF; ++byte) {
    const char32_t glyph = Cp866Glyph(static_cast<std::uint8_t>(byte));
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "byte 0x" << std::hex << byte;
  }
}

TEST(Cp866, TextsBecomeUtf8GlyphByGlyph) {
  // "Код:" in code page 866, a smiling face and the house
  EXPECT_EQ(Cp866ToUtf8("\x8A\xAE\xA4:\x01\x7F"), "Код:☺⌂");
  EXPECT_EQ(Cp866ToUtf8(std::string("\0", 1)), " ");
}

}  // namespace
}  // namespace veltrano
