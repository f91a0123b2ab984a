// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing a Picture from a program: the renderer and cairo live in the drawing module
// (veltrano-draw.so), loaded at the first drawing, so that a program that draws nothing never
// loads cairo, its fonts and its image libraries.
#pragma once

#include <string>
#include <string_view>

#include "diagram/picture.h"
#include "diagram/renderer.h"

namespace veltrano::diagram {

// The module's file, and its entry (src/diagram/draw_module.cpp): true with the image's bytes,
// or false with the text of what failed.
inline constexpr std::string_view kDrawModuleFile = "veltrano-draw.so";
inline constexpr const char* kDrawEntryName = "veltrano_draw_picture";
using DrawEntry = bool (*)(const Picture&, ImageFormat, ImageSize, std::string&, std::string&);

// RenderPicture through the module. Throws RenderError when cairo fails or the module cannot be
// loaded.
std::string DrawPicture(const Picture& picture, ImageFormat format, ImageSize size = {});

}  // namespace veltrano::diagram
