// SPDX-License-Identifier: GPL-3.0-or-later
// The status byte from a logic analyser (VELTRANO_PORT=sigrok:DRIVER,...): an acquisition that
// runs for the whole run, its samples turned into changes of the four lines on the
// acquisition's thread and handed to the reads one at a time. The source keeps the time itself:
// a change's time is the start of the acquisition by the real clock plus its sample index over
// the rate, so intervals are the samples' own, whatever the reads' delays.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ports/status_port.h"
#include "platform/process/clock.h"
#include "platform/process/precise_clock.h"
#include "platform/process/ready_signal.h"
#include "platform/process/wait.h"
#include "platform/sigrok/logic_session.h"
#include "sources/logic_changes.h"
#include "sources/port_setting.h"

namespace veltrano {

// How long the first read waits for the device's first sample before it counts as gone.
inline constexpr std::chrono::milliseconds kFirstSampleWait{5000};

class SigrokStatusPort : public StatusPort, public Clock, public PreciseClock {
 public:
  // Starts the acquisition (throws LogicError when it does not start). device names it in the
  // DeviceLost text; clock gives the start and the steady count.
  SigrokStatusPort(std::unique_ptr<LogicAcquisition> acquisition, const ChannelMapping& mapping,
                   std::string device, PreciseClock& clock, Waiter& waiter = SystemWaiter(),
                   std::chrono::milliseconds first_sample_wait = kFirstSampleWait);
  ~SigrokStatusPort() override;
  SigrokStatusPort(const SigrokStatusPort&) = delete;
  SigrokStatusPort& operator=(const SigrokStatusPort&) = delete;

  // The next change, or the byte as it stands once the key test has something to look at. The
  // first read waits for the first sample. Throws DeviceLost once the acquisition has ended by
  // itself and every change before the end has been read.
  std::uint8_t ReadStatusPort() override;
  // The time of the change the last read returned (the start before the first).
  TimeOfDay ReadTimeOfDay() override;
  LocalTime ReadLocalTime() override;
  std::int64_t ReadSteadyMicroseconds() override { return clock_.ReadSteadyMicroseconds(); }

 private:
  struct Queued {
    std::uint64_t index;
    std::uint8_t status;
  };
  class Sink;
  std::optional<Queued> Take();
  void Signal();
  void Drain();

  std::unique_ptr<LogicAcquisition> acquisition_;
  std::string device_;
  PreciseClock& clock_;
  Waiter& waiter_;
  std::chrono::milliseconds first_sample_wait_;
  SampleReader reader_;
  std::unique_ptr<Sink> sink_;
  std::optional<ReadySignal> ready_;  // raised while changes wait or the end has come
  LocalTime start_;
  std::mutex mutex_;  // guards queue_ and ended_
  std::deque<Queued> queue_;
  bool ended_ = false;
  std::optional<Queued> current_;
};

}  // namespace veltrano
