// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagram/drawing.h"

#include "platform/process/program_module.h"

namespace veltrano::diagram {

std::string DrawPicture(const Picture& picture, ImageFormat format, ImageSize size) {
  const auto entry = ProgramModuleEntry<DrawEntry, RenderError>(kDrawModuleFile, kDrawEntryName);
  std::string bytes;
  std::string error;
  // The module hands a failure back as text instead of throwing, so the exception starts here, and
  // bytes is returned only after success.
  if (!entry(picture, format, size, bytes, error)) throw RenderError(error);
  return bytes;
}

}  // namespace veltrano::diagram
