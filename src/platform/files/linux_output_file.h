// OutputOpener on Linux: standard output as it is, or a temporary file in the folder of the
// named one (mkstemp), renamed over it when complete; a named device or pipe is written as it is.
#pragma once

#include "platform/files/output_file.h"

namespace veltrano {

inline constexpr std::string_view kNoColourVariable = "NO_COLOR";

class LinuxOutputOpener : public OutputOpener {
 public:
  std::unique_ptr<OutputStream> Open(const std::string& path) override;
  // The file itself, created or cut to nothing and written in place.
  std::unique_ptr<OutputStream> OpenGrowing(const std::string& path) override;
};

}  // namespace veltrano
