// SPDX-License-Identifier: GPL-3.0-or-later
// Sources of the status byte that stand in for the parallel port and also give the time of
// day: a trace replayed in virtual time (the source of every end-to-end test), the same trace
// played in real time, and the built-in demo call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/trace.h"
#include "platform/ports/status_port.h"
#include "platform/process/clock.h"
#include "platform/process/real_clock.h"
#include "platform/process/wait.h"

namespace veltrano {

class TraceSource : public StatusPort, public Clock {};

// Virtual time. The clock reads the time of the current event (the first one at start), cut to
// whole hundredths, so a trace and its twin with more fraction digits replay alike. A port read
// returns the current event's value; when that is the value the read just before it returned, the
// source first moves on to the next event (the clock jumps to its time) and returns its value.
// After the last event the value and the clock stand still. So a run that waits for a change sees
// the next event at once, and every interval is the trace's own. Once the last event has been read
// nothing can change any more: a read then waits for the key test alone (the waiter's attention),
// without a limit of time.
class ReplaySource : public TraceSource {
 public:
  // At least one event.
  explicit ReplaySource(std::vector<Observation> events, Waiter& waiter = SystemWaiter());
  std::uint8_t ReadStatusPort() override;
  TimeOfDay ReadTimeOfDay() override;

 private:
  Waiter& waiter_;
  std::vector<Observation> events_;
  std::size_t current_ = 0;
  std::optional<std::uint8_t> last_read_;
};

// Real time: the trace's first event stands at the source's creation and each later one comes
// when its time has passed since then (to the microsecond); after the last the value stands
// still. The time of day is the real clock's. A read that finds the value the read before it
// returned sleeps until the next event's moment (after the last event: for good), or until the
// key test has something to look at, and returns the value that stands then.
class PlaySource : public TraceSource {
 public:
  // At least one event.
  explicit PlaySource(std::vector<Observation> events, Waiter& waiter = SystemWaiter());
  std::uint8_t ReadStatusPort() override;
  TimeOfDay ReadTimeOfDay() override { return clock_.ReadTimeOfDay(); }
  // The value that stands when elapsed has passed since the start.
  std::uint8_t ValueAt(std::chrono::steady_clock::duration elapsed);
  // How long after the start the event after the one ValueAt last gave comes; none after the
  // last event.
  std::optional<std::chrono::steady_clock::duration> NextEventAt() const;

 private:
  Waiter& waiter_;
  std::optional<std::uint8_t> last_read_;
  std::vector<Observation> events_;
  std::size_t current_ = 0;
  std::chrono::steady_clock::time_point start_;
  RealClock clock_;
};

// One step of the demo call: a LineCode and how long it stands.
struct DemoStep {
  int line_code;
  std::chrono::milliseconds duration;
};

// The built-in demo: an R2 digital call (idle, seizure, seizure acknowledgement, answer, a few
// metering pulses, clear-back, clear-forward, release guard), played in real time and over
// again, from the first port read on. The time of day is the real clock's. A read that finds the
// byte the read before it returned sleeps until the next change of the call, or until the key
// test has something to look at.
class DemoSource : public TraceSource {
 public:
  explicit DemoSource(Waiter& waiter = SystemWaiter()) : waiter_(waiter) {}
  std::uint8_t ReadStatusPort() override;
  TimeOfDay ReadTimeOfDay() override { return clock_.ReadTimeOfDay(); }
  // The status byte at elapsed since the call began (repeating).
  static std::uint8_t ValueAt(std::chrono::steady_clock::duration elapsed);
  // The first moment after elapsed (since the call began) at which the byte changes.
  static std::chrono::steady_clock::duration NextChangeAfter(
      std::chrono::steady_clock::duration elapsed);
  static const std::vector<DemoStep>& Call();

 private:
  Waiter& waiter_;
  std::optional<std::uint8_t> last_read_;
  std::optional<std::chrono::steady_clock::time_point> start_;
  RealClock clock_;
};

}  // namespace veltrano
