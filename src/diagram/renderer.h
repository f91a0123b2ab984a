// SPDX-License-Identifier: GPL-3.0-or-later
// Draws a Picture with cairo as an SVG, PNG or PDF image: one drawing routine for the three
// kinds of surface, the kind chosen by the file's extension.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "diagram/picture.h"

namespace veltrano::diagram {

enum class ImageFormat { kSvg, kPng, kPdf };

// The format a file's extension names (.svg, .png, .pdf, in any case), if any.
std::optional<ImageFormat> ImageFormatOfPath(std::string_view path);

// Pixels (points in a PDF). Zero means chosen from the picture.
struct ImageSize {
  int width = 0;
  int height = 0;
};
inline constexpr ImageSize kSmallestImage = {640, 360};
inline constexpr ImageSize kLargestImage = {20000, 8000};

// "WIDTHxHEIGHT", each within the smallest and largest image; otherwise nothing.
std::optional<ImageSize> ParseImageSize(std::string_view text);

// The size the picture is drawn at when none is asked for: wide enough for its changes, high
// enough for its rows and every finding.
ImageSize AutomaticSize(const Picture& picture);

// cairo could not draw: the text says why.
class RenderError : public DeviceError {
 public:
  using DeviceError::DeviceError;
};

// The image file's bytes. A zero width or height is chosen as AutomaticSize would. Throws
// RenderError when cairo fails.
std::string RenderPicture(const Picture& picture, ImageFormat format, ImageSize size = {});

}  // namespace veltrano::diagram
