// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a source that gives no notice of its changes (a parallel port, a serial port whose
// driver cannot wait for its modem lines, GPIO lines without edge events): instead of reading
// without pause, once a read has found the byte as the read before it left it, each following
// read first sleeps one period (a key cuts the sleep short). A read that finds a change is
// followed by the next at once. A state that lasts longer than the period is never missed; one
// shorter than it may be.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/process/wait.h"

namespace veltrano {

// The pace of a source without notice of its changes: a read every millisecond while the inputs
// stand still. A signalling state lasts tens of milliseconds (a recognition time is about 20 ms),
// so nothing real is lost, and a change is seen at most a millisecond late.
inline constexpr std::chrono::microseconds kPacedReadPeriod{1000};

class PacedReads {
 public:
  explicit PacedReads(Waiter& waiter, std::chrono::nanoseconds period = kPacedReadPeriod)
      : waiter_(waiter), period_(period) {}

  // The byte `read` gives; after one period's sleep when the previous call found no change.
  template <typename Read>
  std::uint8_t Next(Read&& read) {
    if (standing_) waiter_.WaitUntil(WaitClock::now() + period_);
    const std::uint8_t value = read();
    standing_ = last_ && *last_ == value;
    last_ = value;
    return value;
  }

 private:
  Waiter& waiter_;
  std::chrono::nanoseconds period_;
  std::optional<std::uint8_t> last_;
  bool standing_ = false;
};

}  // namespace veltrano
