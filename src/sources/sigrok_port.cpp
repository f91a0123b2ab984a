// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/sigrok_port.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "formats/trace.h"

namespace veltrano {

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
      sink_(std::make_unique<Sink>(*this)),
      ready_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (ready_fd_ < 0) throw LogicError(std::string("no eventfd: ") + std::strerror(errno));
  start_ = clock_.ReadLocalTime();
  try {
    acquisition_->Start(*sink_);
  } catch (...) {
    ::close(ready_fd_);
    throw;
  }
}

SigrokStatusPort::~SigrokStatusPort() {
  acquisition_->Stop();
  ::close(ready_fd_);
}

void SigrokStatusPort::Signal() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(ready_fd_, &one, sizeof one);
}

void SigrokStatusPort::Drain() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(ready_fd_, &count, sizeof count);
}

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
    pollfd ready{ready_fd_, POLLIN, 0};
    const auto give_up = WaitClock::now() + first_sample_wait_;
    while (!(current_ = Take())) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(give_up - WaitClock::now());
      if (left.count() <= 0) throw DeviceLost(device_ + " gives no samples");
      if (::poll(&ready, 1, static_cast<int>(left.count())) > 0) Drain();
    }
    return current_->status;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (const std::optional<Queued> next = Take()) {
      current_ = next;
      return current_->status;
    }
    if (attempt == 0) {
      const int fds[] = {ready_fd_};
      if (waiter_.WaitUntil(std::nullopt, fds) == WaitEnd::kReady) Drain();
    }
  }
  return current_->status;
}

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
