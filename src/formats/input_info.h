// SPDX-License-Identifier: GPL-3.0-or-later
// What an input of the analysis is: its name, its trunk, its signalling system, how its times
// count and the UTC offsets it states. The sources fill it in as they open an input; the engine's
// outputs (the sinks) name an input and write its times by it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "systems/signalling_systems.h"

namespace veltrano::analysis {

struct InputInfo {
  std::string name;
  // The trunk the input is of, its stable name: a recording header's trunk line, else as its
  // path names it (TrunkOfPath in formats/day_files.h); a span's channels are its trunk's.
  std::string trunk;
  SignallingType system = 1;  // the title's, unless overridden
  bool log_file = false;
  bool dated = false;     // times count from 1970-01-01, so they carry a date
  int time_decimals = 6;  // the precision of the times: 5 in a log file, 6 in a recording
  // The UTC offsets the input states (a recording's date lines), each from the time of the
  // first change or mark after it; empty when it states none. Times keep the first offset, so
  // that they never go back; the outputs show each time with the offset in force then.
  struct UtcOffsetFrom {
    std::int64_t time;
    std::int32_t offset_s;
  };
  std::vector<UtcOffsetFrom> utc_offsets;
  // The offset in force at a time, and the time as the local clock showed it then.
  std::optional<std::int32_t> UtcOffsetAt(std::int64_t time) const;
  std::int64_t LocalTime(std::int64_t time) const;
  int channel = 0;           // the channel of an E1 span (1 to 30); 0: not a span's
  bool span_alarms = false;  // the input of an E1 span's own alarms
};

}  // namespace veltrano::analysis
