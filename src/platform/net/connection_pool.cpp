// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/net/connection_pool.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace veltrano {
namespace {

using Clock = std::chrono::steady_clock;

// Refused connections lingering at most; beyond, the oldest is closed (a flood of them).
constexpr std::size_t kMaxLingering = 256;

// A refused connection whose client has not closed yet.
struct Lingering {
  int socket;
  // At this time the socket is closed even if the client is still there.
  Clock::time_point until;
};

// Reads and lets go what the client sent; false once it has closed (or the connection failed).
bool StillOpen(int socket) {
  char scratch[4096];
  for (;;) {
    const ssize_t got = ::recv(socket, scratch, sizeof scratch, MSG_DONTWAIT);
    if (got > 0) continue;
    // Zero bytes mean the client has closed its side; having nothing to read just now means it is
    // still there.
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }
}

}  // namespace

ConnectionPool::ConnectionPool(std::size_t limit, std::chrono::milliseconds linger,
                               std::string refusal)
    : limit_(limit),
      linger_(linger),
      refusal_(std::move(refusal)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  for (std::size_t i = 0; i < limit_; ++i) workers_.emplace_back([this] { Work(); });
}

// Workers finish before the refuser is told to end, and wake_ is closed only after the thread that
// polls it has been joined.
ConnectionPool::~ConnectionPool() {
  Release();
  Shutdown();
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  Wake();
  if (refuser_thread_.joinable()) refuser_thread_.join();
  if (wake_ >= 0) ::close(wake_);
}

void ConnectionPool::Listen(int socket) {
  listening_ = socket;
  if (!refuser_thread_.joinable()) refuser_thread_ = std::thread([this] { Refuse(); });
}

// The eventfd adds up its writes and one read clears the sum, so several wakes before the refuser
// looks count as one.
void ConnectionPool::Wake() {
  const std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

void ConnectionPool::Enqueue(std::function<void()> serve) {
  std::unique_lock lock(mutex_);
  waiting_.push_back(std::move(serve));
  ++connections_;
  ready_.notify_one();
  if (connections_ < limit_ || released_ || listening_ < 0) return;
  // All taken: the refuser answers the connections that come until one ends.
  full_ = true;
  Wake();
  // A served connection's end (Work) or the release has stopped the refuser already.
  room_.wait(lock, [this] { return released_ || connections_ < limit_; });
  refuser_.wait(lock, [this] { return !refusing_ || ending_; });
}

void ConnectionPool::Release() {
  {
    const std::lock_guard lock(mutex_);
    released_ = true;
  }
  room_.notify_all();
  Wake();
}

// Workers empty the queue before they end, so this lasts until every waiting connection has been
// served.
void ConnectionPool::Shutdown() {
  {
    const std::lock_guard lock(mutex_);
    if (shut_) return;
    shut_ = true;
  }
  ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::size_t ConnectionPool::connections() {
  const std::lock_guard lock(mutex_);
  return connections_;
}

void ConnectionPool::Work() {
  for (;;) {
    std::function<void()> serve;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return shut_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      serve = std::move(waiting_.front());
      waiting_.pop_front();
    }
    serve();
    {
      const std::lock_guard lock(mutex_);
      --connections_;
      // The refuser stops before the room shows: a connection that comes once it is counted
      // free is the library's to take, not refused while the accepting thread is still waking.
      if (full_) {
        full_ = false;
        Wake();
      }
    }
    room_.notify_all();
  }
}

// Refused clients are kept after the refusal is sent, because closing a TCP socket with unread
// input can reset the connection and lose the answer.
void ConnectionPool::Refuse() {
  std::vector<Lingering> lingering;
  std::vector<pollfd> polled;
  for (;;) {
    bool refusing = false;
    {
      const std::lock_guard lock(mutex_);
      if (ending_) break;
      // Published under the lock at each turn, since Enqueue waits for it to become false.
      refusing_ = full_ && !released_;
      refusing = refusing_;
    }
    refuser_.notify_all();
    polled.assign({{wake_, POLLIN, 0}});
    if (refusing) polled.push_back({listening_, POLLIN, 0});
    for (const Lingering& l : lingering) polled.push_back({l.socket, POLLIN, 0});
    int timeout = -1;
    const auto now = Clock::now();
    for (const Lingering& l : lingering) {
      // Rounded up so that poll does not return just before the deadline and spin; a deadline
      // already past gives 0, as a negative timeout would wait forever.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(l.until - now).count();
      timeout = static_cast<int>(
          std::max<std::int64_t>(0, timeout < 0 ? left : std::min<std::int64_t>(timeout, left)));
    }
    if (::poll(polled.data(), polled.size(), timeout) < 0) continue;
    // A change of state is looked at before any connection is taken.
    const bool woken = (polled[0].revents & POLLIN) != 0;
    if (woken) {
      std::uint64_t count = 0;
      (void)!::read(wake_, &count, sizeof count);
    }
    // The lingering sockets follow the wake descriptor, and the listening one too if it was
    // polled.
    const std::size_t first = refusing ? 2 : 1;
    const auto end = Clock::now();
    std::vector<Lingering> still;
    for (std::size_t i = 0; i < lingering.size(); ++i) {
      const bool open = polled[first + i].revents == 0 || StillOpen(lingering[i].socket);
      if (open && end < lingering[i].until) {
        still.push_back(lingering[i]);
      } else {
        ::close(lingering[i].socket);
      }
    }
    lingering.swap(still);
    // After a wake the state is read afresh first: Enqueue may have found room, and then this
    // connection belongs to its caller.
    if (!refusing || woken || (polled[1].revents & POLLIN) == 0) continue;
    const int socket = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (socket < 0) continue;
    (void)!::send(socket, refusal_.data(), refusal_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(socket, SHUT_WR);
    if (lingering.size() >= kMaxLingering) {
      ::close(lingering.front().socket);
      lingering.erase(lingering.begin());
    }
    lingering.push_back({socket, end + linger_});
  }
  // At the end the remaining clients are closed without waiting for their deadlines.
  for (const Lingering& l : lingering) ::close(l.socket);
}

}  // namespace veltrano
