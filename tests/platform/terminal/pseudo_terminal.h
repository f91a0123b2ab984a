// SPDX-License-Identifier: GPL-3.0-or-later
// A pseudo-terminal pair for tests of the terminal services; a machine without them skips.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace veltrano {

struct PseudoTerminal {
  int master = -1;
  int slave = -1;

  bool Open() { return ::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0; }
  void CloseMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  ~PseudoTerminal() {
    CloseMaster();
    if (slave >= 0) ::close(slave);
  }
  // The bytes typed and not yet read from the terminal.
  int InputQueued() const {
    int queued = 0;
    return ::ioctl(slave, FIONREAD, &queued) == 0 ? queued : -1;
  }
  // What a user types.
  bool Type(const std::string& bytes) const {
    return ::write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
};

}  // namespace veltrano
