// SPDX-License-Identifier: GPL-3.0-or-later
// The texts a timing diagram writes, apart from how they are drawn: the title's line, the times
// of the axis (rounded to the decimals shown), the boundaries of the phases that carry a call,
// and the dates of a picture that runs over more than one day.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "diagram/picture.h"
#include "systems/phases.h"

namespace veltrano::diagram {

// The date of a picture time: the picture's date and the days its time has passed since.
std::chrono::year_month_day DayOf(const std::chrono::year_month_day& date, Micros time);

// The title's second line: the system, the call (or how many), the date and time of its start,
// the digits dialled; parts joined by a centred dot.
std::string TitleLine(const Picture& picture);

// A time of day rounded (not cut) to `decimals` after the seconds (-1: to the minute).
std::string RoundedTimeText(Micros time, int decimals);

// The phases whose start the axis labels, to the millisecond: where a call is seized, answered
// and cleared.
inline constexpr std::array<Phase, 6> kLabelledPhases = {
    Phase::kSeizure, Phase::kAnswer, Phase::kClearBack,
    Phase::kBClear,  Phase::kAClear, Phase::kClearForward,
};
inline constexpr int kBoundaryDecimals = 3;

// A time the axis writes at its place.
struct AxisCaption {
  Micros time = 0;
  std::string text;
};

// The starts of the labelled phases inside the picture (not at its left end), left to right.
std::vector<AxisCaption> PhaseBoundaries(const Picture& picture);

// The dates of a picture that runs over midnight: its first day at its start and each later day
// at its midnight; nothing when the picture lies within one day.
std::vector<AxisCaption> AxisDates(const Picture& picture);

}  // namespace veltrano::diagram
