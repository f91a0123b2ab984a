// SPDX-License-Identifier: GPL-3.0-or-later
// What the options say of an image, read before anything is drawn (and without the drawing's
// libraries).
#include <cctype>
#include <charconv>
#include <string>

#include "diagram/renderer.h"

namespace veltrano::diagram {

std::optional<ImageFormat> ImageFormatOfPath(std::string_view path) {
  // Only what follows the last dot counts: "a.b.SVG" gives "svg", while "dir.x/file" gives
  // "x/file", which matches no format.
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension(path.substr(dot + 1));
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which bytes above 127 can be where char is signed.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "svg") return ImageFormat::kSvg;
  if (extension == "png") return ImageFormat::kPng;
  if (extension == "pdf") return ImageFormat::kPdf;
  return std::nullopt;
}

std::optional<ImageSize> ParseImageSize(std::string_view text) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  ImageSize size;
  const auto number = [](std::string_view part, int& value) {
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars stops at the first character it can't use and still succeeds, so the end is
    // checked too: "1200x800x2" splits at its first x and fails on "800x2".
    return error == std::errc() && end == part.data() + part.size() && !part.empty();
  };
  if (!number(text.substr(0, x), size.width) || !number(text.substr(x + 1), size.height)) {
    return std::nullopt;
  }
  if (size.width < kSmallestImage.width || size.width > kLargestImage.width ||
      size.height < kSmallestImage.height || size.height > kLargestImage.height) {
    return std::nullopt;
  }
  return size;
}

}  // namespace veltrano::diagram
