// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/event_hub.h"

namespace veltrano::serve {

// Passes events to waiting readers through a bounded ring under one mutex. Publish numbers events
// consecutively, which lets After find a reader's place by subtraction.
void EventHub::Publish(std::string type, std::string data) {
  {
    const std::lock_guard lock(mutex_);
    ring_.push_back(Event{++latest_, std::move(type), std::move(data)});
    if (ring_.size() > ring_size_) ring_.pop_front();
  }
  published_.notify_all();
}

EventBatch EventHub::After(std::uint64_t after, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  published_.wait_for(lock, wait, [&] { return closed_ || latest_ > after; });
  EventBatch batch;
  // Closing does not discard events: a batch can be closed and still carry the remaining ones.
  batch.closed = closed_;
  if (latest_ <= after) return batch;
  const std::uint64_t oldest = ring_.empty() ? latest_ + 1 : ring_.front().sequence;
  // With 5 to 9 in the ring, after 4 starts at index 0, but after 3 has missed event 4.
  if (after + 1 < oldest) {
    batch.missed = true;
    return batch;
  }
  for (auto it = ring_.begin() + static_cast<std::ptrdiff_t>(after + 1 - oldest); it != ring_.end();
       ++it) {
    batch.events.push_back(*it);
  }
  return batch;
}

std::uint64_t EventHub::Latest() {
  const std::lock_guard lock(mutex_);
  return latest_;
}

void EventHub::Close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  published_.notify_all();
}

}  // namespace veltrano::serve
