// SPDX-License-Identifier: GPL-3.0-or-later
// The events of every trunk in the order they happened, for the clients of the event stream: a
// ring of the latest kEventRingSize events, each with its sequence number. A reader asks for the
// events after the last one it took; one that fell so far behind that the ring no longer holds
// what it missed is told so, and ends its stream (its client then comes again and starts anew).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace veltrano::serve {

inline constexpr std::size_t kEventRingSize = 4096;

struct Event {
  std::uint64_t sequence = 0;  // from 1
  std::string type;            // the JSON object's "type": change, anomaly, event, call, trunk
  std::string data;            // one JSON object without its line end
};

struct EventBatch {
  std::vector<Event> events;
  bool missed = false;  // events after `after` have left the ring
  bool closed = false;  // the hub is closing: the stream ends
};

class EventHub {
 public:
  explicit EventHub(std::size_t ring_size = kEventRingSize) : ring_size_(ring_size) {}

  void Publish(std::string type, std::string data);
  // The events after `after`, waiting up to `wait` for the first; none when the wait ran out.
  EventBatch After(std::uint64_t after, std::chrono::milliseconds wait);
  // The sequence number of the latest event (0 before any): a new reader starts after it.
  std::uint64_t Latest();
  // Wakes every reader and ends their streams.
  void Close();

 private:
  std::mutex mutex_;
  std::condition_variable published_;
  std::size_t ring_size_;
  std::deque<Event> ring_;
  std::uint64_t latest_ = 0;
  bool closed_ = false;
};

}  // namespace veltrano::serve
