// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/trace_sources.h"

#include <cassert>
#include <utility>

namespace veltrano {
namespace {

using std::chrono::milliseconds;

// The port presents a LineCode on its status bits 7 to 4.
constexpr int kLineCodeShift = 4;

std::uint8_t StatusByteOf(int line_code) {
  return static_cast<std::uint8_t>(line_code << kLineCodeShift);
}

// R2 digital line signalling, LineCode = (1 - forward a, forward b, backward a, backward b).
constexpr int kIdle = 2;         // forward 1-0, backward 1-0
constexpr int kSeizure = 10;     // forward 0-0
constexpr int kSeizureAck = 11;  // backward 1-1 (also the clear-back)
constexpr int kAnswer = 9;       // backward 0-1
constexpr int kMetering = 8;     // backward 0-0 for a pulse
constexpr int kClearBack = 11;
constexpr int kClearForward = 3;  // forward 1-0, backward still 1-1
constexpr int kReleaseGuard = 2;  // backward back to 1-0: idle again
constexpr milliseconds kMeteringPulse{150};

}  // namespace

ReplaySource::ReplaySource(std::vector<Observation> events, Waiter& waiter)
    : waiter_(waiter), events_(std::move(events)) {
  assert(!events_.empty());
}

std::uint8_t ReplaySource::ReadStatusPort() {
  const std::uint8_t value = StatusByte(events_[current_]);
  // After the last event the value and the clock stand still, and nothing changes here: the read
  // waits for the key test alone.
  if (current_ + 1 == events_.size() && last_read_) {
    waiter_.WaitUntil(std::nullopt);
    return value;
  }
  if (last_read_ && *last_read_ == value) ++current_;
  last_read_ = StatusByte(events_[current_]);
  return *last_read_;
}

TimeOfDay ReplaySource::ReadTimeOfDay() { return TraceTimeOfDay(events_[current_].time); }

PlaySource::PlaySource(std::vector<Observation> events, Waiter& waiter)
    : waiter_(waiter), events_(std::move(events)), start_(waiter.Now()) {
  assert(!events_.empty());
}

std::uint8_t PlaySource::ReadStatusPort() {
  std::uint8_t value = ValueAt(waiter_.Now() - start_);
  if (last_read_ && *last_read_ == value) {
    const auto next = NextEventAt();
    waiter_.WaitUntil(next ? std::optional(start_ + *next) : std::nullopt);
    value = ValueAt(waiter_.Now() - start_);
  }
  last_read_ = value;
  return value;
}

std::optional<std::chrono::steady_clock::duration> PlaySource::NextEventAt() const {
  if (current_ + 1 == events_.size()) return std::nullopt;
  // ValueAt shows an event once the microseconds since the start reach its time.
  return std::chrono::microseconds(events_[current_ + 1].time - events_.front().time);
}

std::uint8_t PlaySource::ValueAt(std::chrono::steady_clock::duration elapsed) {
  // Microseconds since the first event, as the trace counts them.
  const std::int64_t at =
      std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() + events_.front().time;
  while (current_ + 1 < events_.size() && events_[current_ + 1].time <= at) ++current_;
  while (current_ > 0 && events_[current_].time > at) --current_;
  return StatusByte(events_[current_]);
}

const std::vector<DemoStep>& DemoSource::Call() {
  static const std::vector<DemoStep> call = {
      {kIdle, milliseconds(3000)},         {kSeizure, milliseconds(300)},
      {kSeizureAck, milliseconds(2500)},   {kAnswer, milliseconds(3000)},
      {kMetering, kMeteringPulse},         {kAnswer, milliseconds(2000)},
      {kMetering, kMeteringPulse},         {kAnswer, milliseconds(2000)},
      {kMetering, kMeteringPulse},         {kAnswer, milliseconds(3000)},
      {kClearBack, milliseconds(2000)},    {kClearForward, milliseconds(1000)},
      {kReleaseGuard, milliseconds(3000)},
  };
  return call;
}

std::uint8_t DemoSource::ValueAt(std::chrono::steady_clock::duration elapsed) {
  milliseconds cycle{0};
  for (const DemoStep& step : Call()) cycle += step.duration;
  milliseconds at = std::chrono::duration_cast<milliseconds>(elapsed) % cycle;
  for (const DemoStep& step : Call()) {
    if (at < step.duration) return StatusByteOf(step.line_code);
    at -= step.duration;
  }
  return StatusByteOf(Call().back().line_code);
}

std::chrono::steady_clock::duration DemoSource::NextChangeAfter(
    std::chrono::steady_clock::duration elapsed) {
  milliseconds cycle{0};
  for (const DemoStep& step : Call()) cycle += step.duration;
  // ValueAt counts whole milliseconds: a step begins once they reach its start.
  const milliseconds at = std::chrono::duration_cast<milliseconds>(elapsed);
  const std::uint8_t now = ValueAt(at);
  milliseconds boundary = at - at % cycle;
  // The call's last step may show the byte of its first: look on into the next round.
  for (int round = 0; round < 2; ++round) {
    for (const DemoStep& step : Call()) {
      boundary += step.duration;
      if (boundary > at && ValueAt(boundary) != now) return boundary;
    }
  }
  return boundary;  // a call that never changes: wake once a round
}

std::uint8_t DemoSource::ReadStatusPort() {
  auto now = waiter_.Now();
  if (!start_) start_ = now;
  std::uint8_t value = ValueAt(now - *start_);
  if (last_read_ && *last_read_ == value) {
    waiter_.WaitUntil(*start_ + NextChangeAfter(now - *start_));
    value = ValueAt(waiter_.Now() - *start_);
  }
  last_read_ = value;
  return value;
}

}  // namespace veltrano
