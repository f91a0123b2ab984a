// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/sigrok_port.h"

#include "formats/trace.h"

namespace veltrano {

// Two threads meet here: the acquisition's thread scans samples into queued changes through the
// sink, and the reader takes them one by one in ReadStatusPort. The mutex guards the queue and the
// end mark, and the ready signal wakes a waiting reader. The last change taken also sets the time,
// so both time reads follow the reads of the status and not the arrival of samples.
class SigrokStatusPort::Sink : public LogicSink {
 public:
  explicit Sink(SigrokStatusPort& port) : port_(port) {}
  void Samples(std::span<const std::uint8_t> data, unsigned unitsize) override {
    bool any = false;
    {
      const std::lock_guard lock(port_.mutex_);
      port_.reader_.Scan(data, unitsize, [&](std::uint64_t index, std::uint8_t status) {
        port_.queue_.push_back({index, status});
        any = true;
      });
    }
    // Raised after the lock is released, and only when a change was queued, so unchanged samples
    // do not wake the reader.
    if (any) port_.Signal();
  }
  void End() override {
    {
      const std::lock_guard lock(port_.mutex_);
      port_.ended_ = true;
    }
    port_.Signal();
  }

 private:
  SigrokStatusPort& port_;
};

// reader_ reads the layout through acquisition_, not the moved-from parameter, so acquisition_
// must stay declared before it.
SigrokStatusPort::SigrokStatusPort(std::unique_ptr<LogicAcquisition> acquisition,
                                   const ChannelMapping& mapping, std::string device,
                                   PreciseClock& clock, Waiter& waiter,
                                   std::chrono::milliseconds first_sample_wait)
    : acquisition_(std::move(acquisition)),
      device_(std::move(device)),
      clock_(clock),
      waiter_(waiter),
      first_sample_wait_(first_sample_wait),
      reader_(mapping, acquisition_->layout()),
      sink_(std::make_unique<Sink>(*this)) {
  try {
    ready_.emplace();
  } catch (const DeviceError& error) {
    throw LogicError(error.what());
  }
  // Sample indexes count from the start of the acquisition, so the time is read just before it.
  start_ = clock_.ReadLocalTime();
  // Comes last because samples may arrive at once on the other thread, and the sink needs the
  // queue, the reader and the signal in place.
  acquisition_->Start(*sink_);
}

// Stops the acquisition before the members its sink uses are destroyed.
SigrokStatusPort::~SigrokStatusPort() { acquisition_->Stop(); }

void SigrokStatusPort::Signal() { ready_->Raise(); }

void SigrokStatusPort::Drain() { ready_->Drain(); }

// The queue is looked at before the end mark, so changes queued before the end are still
// delivered.
std::optional<SigrokStatusPort::Queued> SigrokStatusPort::Take() {
  const std::lock_guard lock(mutex_);
  if (queue_.empty()) {
    if (ended_) {
      throw DeviceLost(device_ + " stopped giving samples");
    }
    return std::nullopt;
  }
  const Queued next = queue_.front();
  queue_.pop_front();
  return next;
}

std::uint8_t SigrokStatusPort::ReadStatusPort() {
  if (!current_) {
    // The first sample: the state the lines stand in.
    const auto give_up = WaitClock::now() + first_sample_wait_;
    while (!(current_ = Take())) {
      // Computed anew on each pass, so wake-ups do not extend the limit; less than a whole
      // millisecond counts as none left.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(give_up - WaitClock::now());
      if (left.count() <= 0) throw DeviceLost(device_ + " gives no samples");
      if (ready_->WaitFor(left)) Drain();
    }
    return current_->status;
  }
  // Tries the queue, waits once if it is empty, then tries again. The signal is drained before the
  // second try, so a change queued after the drain raises it anew.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (const std::optional<Queued> next = Take()) {
      current_ = next;
      return current_->status;
    }
    if (attempt == 0) {
      const int fds[] = {ready_->fd()};
      if (waiter_.WaitUntil(std::nullopt, fds) == WaitEnd::kReady) Drain();
    }
  }
  // The wait ended without a new change, so the last state stands.
  return current_->status;
}

// At 20000 samples a second index 40 adds 2000 us. Summing from the epoch lets the date roll over:
// a start at 23:59:59.999 then gives 00:00:00.001 of the next day.
LocalTime SigrokStatusPort::ReadLocalTime() {
  const std::int64_t offset =
      current_ ? SampleMicroseconds(current_->index, acquisition_->layout().samplerate) : 0;
  const std::int64_t start_day = std::chrono::sys_days(start_.date).time_since_epoch().count();
  const std::int64_t time = start_day * kMicrosecondsPerDay + start_.time_of_day_us + offset;
  return {TraceDate(time), TraceMicrosecondOfDay(time)};
}

TimeOfDay SigrokStatusPort::ReadTimeOfDay() {
  return TraceTimeOfDay(ReadLocalTime().time_of_day_us);
}

}  // namespace veltrano
