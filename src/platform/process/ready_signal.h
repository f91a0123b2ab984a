// SPDX-License-Identifier: GPL-3.0-or-later
// A signal from one thread to another that waits for it, readable as a descriptor (an eventfd)
// so that the waiter can wait for it beside a key: Raise from any thread, Drain once woken.
#pragma once

#include <chrono>

namespace veltrano {

class ReadySignal {
 public:
  // Throws DeviceError ("no eventfd: REASON", with the errno) when the descriptor cannot be made.
  ReadySignal();
  ~ReadySignal();
  ReadySignal(const ReadySignal&) = delete;
  ReadySignal& operator=(const ReadySignal&) = delete;

  void Raise();
  // Takes back every Raise so far.
  void Drain();
  // Waits until it is raised or timeout has passed; true when raised (it stays raised).
  bool WaitFor(std::chrono::milliseconds timeout);
  // Readable while raised.
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace veltrano
