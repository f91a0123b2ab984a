// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP service's connections: a worker for each of at most `limit` at once, and a clear
// refusal for those beyond, neither queued nor dropped.
//
// The HTTP library accepts a connection and hands its serving to Enqueue, on its accepting
// thread. While all `limit` are taken, Enqueue holds that thread (so that the library accepts
// nothing) and the pool's refuser takes the connections that come meanwhile from the listening
// socket: each is answered at once with the refusal given (a 503 with Retry-After), its writing
// side closed, and what the client still sends read and let go until it closes or `linger` ends,
// so that the answer is not lost to a reset. Once a connection ends, the refuser stops taking
// them before the library takes the next: one of the two takes each connection, and every
// connection is either served or refused.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltrano {

class ConnectionPool {
 public:
  ConnectionPool(std::size_t limit, std::chrono::milliseconds linger, std::string refusal);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // The listening socket whose connections beyond the limit are refused; before the first
  // Enqueue.
  void Listen(int socket);
  // The serving of one accepted connection (on the accepting thread).
  void Enqueue(std::function<void()> serve);
  // The accepting thread is held no more and the refuser stops taking connections: the service
  // is to stop.
  void Release();
  // The workers end once the connections handed to them are served.
  void Shutdown();
  // Connections handed to the workers and not yet served.
  std::size_t connections();

 private:
  void Work();
  void Refuse();
  void Wake();
  const std::size_t limit_;
  const std::chrono::milliseconds linger_;
  const std::string refusal_;
  int listening_ = -1;
  int wake_ = -1;  // an eventfd: the refuser looks at its state again
  std::mutex mutex_;
  std::condition_variable ready_;    // a connection for the workers, or the end
  std::condition_variable room_;     // a connection served
  std::condition_variable refuser_;  // the refuser has looked at its state
  std::deque<std::function<void()>> waiting_;
  std::size_t connections_ = 0;
  bool full_ = false;      // the accepting thread is held: the refuser is to take connections
  bool refusing_ = false;  // the refuser takes connections
  bool released_ = false;
  bool shut_ = false;
  bool ending_ = false;  // the refuser is to end
  std::vector<std::thread> workers_;
  std::thread refuser_thread_;
};

}  // namespace veltrano
