// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing module's one entry: RenderPicture, for a program that loads the module (and cairo
// with it) only when it draws. Nothing thrown crosses it: a failure comes back as its text.
#include <exception>
#include <string>

#include "diagram/drawing.h"
#include "diagram/renderer.h"

extern "C" __attribute__((visibility("default"))) bool veltrano_draw_picture(
    const veltrano::diagram::Picture& picture, veltrano::diagram::ImageFormat format,
    veltrano::diagram::ImageSize size, std::string& bytes, std::string& error) {
  try {
    bytes = veltrano::diagram::RenderPicture(picture, format, size);
    return true;
  } catch (const std::exception& failure) {
    error = failure.what();
    return false;
  }
}

// The entry's type matches what the program looks for.
static_assert(std::is_same_v<decltype(&veltrano_draw_picture), veltrano::diagram::DrawEntry>);
