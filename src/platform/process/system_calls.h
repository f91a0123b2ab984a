// SPDX-License-Identifier: GPL-3.0-or-later
// The one rule for system calls that a signal may interrupt: Linux lets a handler's signal (or a
// stop and continue) cut short a call that waits (open of a device or a file on a network disk,
// fsync, ftruncate, a terminal's tcsetattr, reading a folder ...), which then fails with EINTR
// having done nothing; the call is made again. close() is never made again: on Linux the
// descriptor is released even when close() reports EINTR, and a second close could release a
// descriptor another part of the program has just been given.
#pragma once

#include <cerrno>

namespace veltrano {

// Makes the call until it gives anything but -1 with errno EINTR; gives that result, errno as
// the last call left it.
template <typename Call>
auto RetryInterrupted(Call call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

}  // namespace veltrano
