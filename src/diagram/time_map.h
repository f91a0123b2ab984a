// SPDX-License-Identifier: GPL-3.0-or-later
// The time axis of a diagram: a piecewise map from time to x. Every stretch between two
// consecutive moments of interest (the span's ends, each change) is drawn at one common scale,
// except long still stretches, which are shortened to a fixed width and marked as a break, so
// that a conversation of minutes and its pulses of milliseconds both stay readable.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "diagram/picture.h"
#include "time/time_text.h"

namespace veltrano::diagram {

// When a still stretch is shortened, and to how wide.
struct TimeMapRules {
  Micros shortest_break;  // a stretch shorter than this is always drawn to scale
  double break_width;     // the narrowest a shortened stretch is drawn, in pixels
  double break_share;     // a shortened stretch is at least this share of an equal division
};
inline constexpr TimeMapRules kTimeMapRules = {
    .shortest_break = kMicrosecondsPerSecond,
    .break_width = 64.0,
    .break_share = 1.2,
};

struct TimeSegment {
  Micros start = 0;
  Micros end = 0;
  double x_start = 0;
  double x_end = 0;
  bool shortened = false;  // drawn narrower than its scale: a break
};

class TimeMap {
 public:
  // Fits the moments (ascending; repeats are ignored) into [x_start, x_end]. At least one
  // moment; a single moment gets a span of a millisecond.
  static TimeMap Fit(std::span<const Micros> moments, double x_start, double x_end,
                     const TimeMapRules& rules = kTimeMapRules);

  // The x of a time; times outside the span are clamped to its ends.
  double X(Micros time) const;
  // Pixels per microsecond in the stretches drawn to scale.
  double Scale() const { return scale_; }
  // The stretches, left to right; consecutive ones drawn to scale are joined into one.
  const std::vector<TimeSegment>& Segments() const { return segments_; }

 private:
  std::vector<TimeSegment> segments_;
  double scale_ = 0;
};

// A step of the axis's grid and how its labels are written.
struct TickStep {
  Micros step;
  int decimals;  // digits after the seconds; -1: hours and minutes only
};

// The finest step of the grid whose ticks lie at least `min_spacing` pixels apart at `scale`.
TickStep ChooseTickStep(double scale, double min_spacing);

// The axis writes its times of day with TimeOfDayText and its break marks with FormatDuration
// (time/time_text.h).

}  // namespace veltrano::diagram
