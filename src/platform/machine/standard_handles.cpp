// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/machine/standard_handles.h"

#include <fcntl.h>
#include <unistd.h>

namespace veltrano {

// Probes descriptors 0 to 2 and fills each closed one, reporting which they were; it has to run
// before the program opens anything else.
ClosedStandardHandles KeepStandardHandlesOpen() {
  ClosedStandardHandles closed;
  bool* const was_closed[] = {&closed.input, &closed.output, &closed.error};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    *was_closed[fd] = true;
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // open takes the lowest free number, normally fd itself; closing it then would undo the
    // repair.
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return closed;
}

}  // namespace veltrano
