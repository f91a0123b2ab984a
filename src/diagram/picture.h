// SPDX-License-Identifier: GPL-3.0-or-later
// What a timing diagram shows, independent of how it is drawn: a time span, the four lanes as
// the codes the line carried, the interpreted phases, the digits over their pulse trains, the
// metering pulses, the findings and a title. The analysis fills it; the renderer draws it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/line_code.h"
#include "time/time_units.h"

namespace veltrano::diagram {

// A point in time: microseconds since the local midnight that began the picture's date. A span
// that crosses midnight simply goes on past 24 hours.
// (The units are time/time_units.h's.)
using Micros = std::int64_t;

// The line took `code` at `time`.
struct LaneChange {
  Micros time = 0;
  LineCode code = 0;
};

// An interpreted phase of a call (or of the line between calls): seizure, answer, ...
struct PhaseSpan {
  Micros start = 0;
  Micros end = 0;
  std::string name;
};

// A decadic digit over the pulse train that dialled it.
struct DigitMark {
  Micros start = 0;
  Micros end = 0;
  std::string digit;
};

// One metering pulse; `count` is its number within its call, from 1.
struct MeteringMark {
  Micros start = 0;
  Micros end = 0;
  int count = 0;
};

// Something the interpretation found: an anomaly or a timing finding.
struct FindingMark {
  Micros time = 0;
  std::string text;
};

// A call of a picture that shows several, so that each can be told apart.
struct CallMark {
  Micros start = 0;
  Micros end = 0;
  int number = 0;
};

struct PictureTitle {
  std::string file;
  std::string system;       // the signalling system's name
  std::optional<int> call;  // the call shown, when the picture is of one call
  std::chrono::year_month_day date{};
  Micros start = 0;    // the time of day the picture (or its call) starts
  std::string digits;  // the number dialled, when there is one
};

struct Picture {
  PictureTitle title;
  Micros from = 0;  // the span shown
  Micros to = 0;
  LineCode initial_code = 0;        // the line's code at `from`
  std::vector<LaneChange> changes;  // ascending, inside (from, to]
  std::vector<PhaseSpan> phases;
  std::vector<DigitMark> digits;
  std::vector<MeteringMark> metering;
  std::vector<FindingMark> findings;
  std::vector<CallMark> calls;
};

}  // namespace veltrano::diagram
