// Sources of the status byte that stand in for the parallel port and also give the time of
// day: a trace replayed in virtual time (the source of every end-to-end test), the same trace
// played in real time, and the built-in demo call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/process/clock.h"
#include "platform/process/real_clock.h"
#include "platform/ports/status_port.h"
#include "platform/ports/trace.h"

namespace veltrano {

class TraceSource : public StatusPort, public Clock {};

// Virtual time. The clock reads the time of the current event (the first one at start), cut to
// whole hundredths, so a trace and its twin with more fraction digits replay alike. A port read returns the current event's value; when that is the value the read just before it
// returned, the source first moves on to the next event (the clock jumps to its time) and
// returns its value. After the last event the value and the clock stand still. So a run that
// waits for a change sees the next event at once, and every interval is the trace's own.
class ReplaySource : public TraceSource {
 public:
  explicit ReplaySource(std::vector<TraceEvent> events);  // at least one event
  std::uint8_t ReadStatusPort() override;
  TimeOfDay ReadTimeOfDay() override;

 private:
  std::vector<TraceEvent> events_;
  std::size_t current_ = 0;
  std::optional<std::uint8_t> last_read_;
};

// Real time: the trace's first event stands at the source's creation and each later one comes
// when its time has passed since then (to the microsecond); after the last the value stands
// still. The time of day is the real clock's.
class PlaySource : public TraceSource {
 public:
  explicit PlaySource(std::vector<TraceEvent> events);  // at least one event
  std::uint8_t ReadStatusPort() override {
    return ValueAt(std::chrono::steady_clock::now() - start_);
  }
  TimeOfDay ReadTimeOfDay() override { return clock_.ReadTimeOfDay(); }
  // The value that stands when elapsed has passed since the start.
  std::uint8_t ValueAt(std::chrono::steady_clock::duration elapsed);

 private:
  std::vector<TraceEvent> events_;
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
// again, from the first port read on. The time of day is the real clock's.
class DemoSource : public TraceSource {
 public:
  std::uint8_t ReadStatusPort() override;
  TimeOfDay ReadTimeOfDay() override { return clock_.ReadTimeOfDay(); }
  // The status byte at elapsed since the call began (repeating).
  static std::uint8_t ValueAt(std::chrono::steady_clock::duration elapsed);
  static const std::vector<DemoStep>& Call();

 private:
  std::optional<std::chrono::steady_clock::time_point> start_;
  RealClock clock_;
};

}  // namespace veltrano
