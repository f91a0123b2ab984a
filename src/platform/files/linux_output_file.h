// SPDX-License-Identifier: GPL-3.0-or-later
// OutputOpener on Linux: standard output as it is, or an unnamed file in the folder of the named
// one (O_TMPFILE; where the file system has none, a temporary name beside it, mkstemp), linked
// and renamed over it when complete; a named device or pipe is written as it is.
#pragma once

#include "platform/files/output_file.h"

namespace veltrano {

inline constexpr std::string_view kNoColourVariable = "NO_COLOR";

class LinuxOutputOpener : public OutputOpener {
 public:
  // standard_output_closed: the program was started with standard output closed, so that
  // nothing written there could arrive; its Open is refused.
  explicit LinuxOutputOpener(bool standard_output_closed = false)
      : standard_output_closed_(standard_output_closed) {}
  std::unique_ptr<OutputStream> Open(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;

 private:
  bool standard_output_closed_;
};

}  // namespace veltrano
