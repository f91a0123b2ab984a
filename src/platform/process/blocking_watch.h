// SPDX-License-Identifier: GPL-3.0-or-later
// A blocking call that has no descriptor to wait on (TIOCMIWAIT: "wait for a modem-line change"),
// turned into one: a thread of its own makes the call over and over and makes an eventfd readable
// each time the call returns, so that a Waiter waits for it together with the terminal. The
// thread takes none of the process's signals but the one that stops it.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace veltrano {

class BlockingWatch {
 public:
  // wait_once blocks until the next change and returns 0, or an errno: EINTR is a stop request
  // (or a stray interruption) and the call is made again unless the watch is stopping; any other
  // errno ends the watch, with a last notice. Throws std::system_error when no thread or eventfd
  // can be had.
  explicit BlockingWatch(std::function<int()> wait_once);
  // Stops the thread: sends it the stop signal until it has left the call, and joins it.
  ~BlockingWatch();
  BlockingWatch(const BlockingWatch&) = delete;
  BlockingWatch& operator=(const BlockingWatch&) = delete;

  // Readable from the call's return until Acknowledge().
  int fd() const { return event_fd_; }
  void Acknowledge();
  // 0 while the watch runs; the errno that ended it.
  int error() const { return error_.load(); }

 private:
  void Run();
  void Notify();

  std::function<int()> wait_once_;
  int event_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> done_{false};
  std::atomic<int> error_{0};
  std::thread thread_;
};

}  // namespace veltrano
