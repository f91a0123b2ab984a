// SPDX-License-Identifier: GPL-3.0-or-later
// A source of the status byte as it was opened, ready for the whole run.
#pragma once

#include <memory>
#include <string>

#include "platform/ports/status_port.h"
#include "platform/process/clock.h"
#include "platform/process/precise_clock.h"

namespace veltrano {

struct OpenedPort {
  std::unique_ptr<StatusPort> port;
  // The source's own clock where it keeps the time itself (a replay, in virtual time; it lives as
  // long as port); nullptr where the time of day is the real clock's.
  Clock* clock = nullptr;
  // What the program should say of a source that opened all the same: a trace whose torn last
  // line was left out, which flow of a span's capture was taken as forward. Empty: nothing.
  std::string warning{};
  // The same to the microsecond, with the date, for the recorder: a logic analyser's sample
  // times; nullptr where the events' times are the real clock's.
  PreciseClock* precise_clock = nullptr;
};

}  // namespace veltrano
