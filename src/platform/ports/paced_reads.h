// Reading a source that gives no notice of its changes (a parallel port, a serial port whose
// driver cannot wait for its modem lines, GPIO lines without edge events): instead of reading
// without pause, a read that finds the byte as the read before it left it sleeps one period (a
// key cuts the sleep short) and reads again. A state that lasts longer than the period is never
// missed; one shorter than it may be.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/process/wait.h"

namespace veltrano {

// The pace of a source without notice of its changes: a read every half millisecond while the
// inputs stand still. A signalling state lasts tens of milliseconds (a recognition time is about
// 20 ms), so nothing real is lost, and the sleeping costs a few wake-ups a millisecond.
inline constexpr std::chrono::microseconds kPacedReadPeriod{500};

class PacedReads {
 public:
  explicit PacedReads(Waiter& waiter, std::chrono::nanoseconds period = kPacedReadPeriod)
      : waiter_(waiter), period_(period) {}

  // The byte `read` gives, after one period's sleep when it is the byte the previous call gave.
  template <typename Read>
  std::uint8_t Next(Read&& read) {
    std::uint8_t value = read();
    if (last_ && *last_ == value) {
      waiter_.WaitUntil(WaitClock::now() + period_);
      value = read();
    }
    last_ = value;
    return value;
  }

 private:
  Waiter& waiter_;
  std::chrono::nanoseconds period_;
  std::optional<std::uint8_t> last_;
};

}  // namespace veltrano
