// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/terminal_status_line.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/terminal/terminal.h"

namespace veltrano {

std::unique_ptr<TerminalStatusLine> TerminalStatusLine::OnStandardError() {
  if (::isatty(STDERR_FILENO) != 1) return nullptr;
  return std::make_unique<TerminalStatusLine>(STDERR_FILENO);
}

TerminalStatusLine::TerminalStatusLine(int fd) : fd_(fd) {
  if (std::optional<TerminalSize> size = QueryTerminalSize(fd)) {
    // One column stays free: 80 columns give 79, so a line of that width does not reach the right
    // edge and wrap. With no known size, or a single column, width_ keeps its initial value.
    if (size->columns > 1) width_ = static_cast<std::size_t>(size->columns - 1);
  }
}

// CR goes back only to the start of the cursor's row, so a line must fit on one row to be
// overwritten by the next.
void TerminalStatusLine::Show(std::string_view line) {
  std::string bytes = "\r";
  bytes.append(line).append(kEraseToLineEnd);
  Write(bytes);
}

void TerminalStatusLine::End() { Write("\n"); }

void TerminalStatusLine::Write(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a status line that cannot be shown is no failure
    // After a short write only the remainder is sent: 30 of 80 bytes taken leaves 50 for the next
    // pass.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace veltrano
