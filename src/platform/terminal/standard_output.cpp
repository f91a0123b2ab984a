// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/standard_output.h"

#include <unistd.h>

#include <cerrno>

namespace veltrano {

void FdOutput::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a failed write to standard output is ignored
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace veltrano
