// SPDX-License-Identifier: GPL-3.0-or-later
// The piecewise time map, the grid's step and the axis's texts.
#include "diagram/time_map.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace veltrano::diagram {
namespace {

// The steps of the grid, finest first, each with the decimals its labels need.
constexpr std::array<TickStep, 27> kTickSteps = {{
    {100, 4},
    {200, 4},
    {500, 4},
    {kMicrosecondsPerMillisecond, 3},
    {2 * kMicrosecondsPerMillisecond, 3},
    {5 * kMicrosecondsPerMillisecond, 3},
    {10 * kMicrosecondsPerMillisecond, 2},
    {20 * kMicrosecondsPerMillisecond, 2},
    {50 * kMicrosecondsPerMillisecond, 2},
    {100 * kMicrosecondsPerMillisecond, 1},
    {200 * kMicrosecondsPerMillisecond, 1},
    {500 * kMicrosecondsPerMillisecond, 1},
    {kMicrosecondsPerSecond, 0},
    {2 * kMicrosecondsPerSecond, 0},
    {5 * kMicrosecondsPerSecond, 0},
    {10 * kMicrosecondsPerSecond, 0},
    {15 * kMicrosecondsPerSecond, 0},
    {30 * kMicrosecondsPerSecond, 0},
    {kMicrosecondsPerMinute, -1},
    {2 * kMicrosecondsPerMinute, -1},
    {5 * kMicrosecondsPerMinute, -1},
    {10 * kMicrosecondsPerMinute, -1},
    {15 * kMicrosecondsPerMinute, -1},
    {30 * kMicrosecondsPerMinute, -1},
    {kMicrosecondsPerHour, -1},
    {3 * kMicrosecondsPerHour, -1},
    {6 * kMicrosecondsPerHour, -1},
}};

// The width of all stretches at a scale: to scale, or shortened to `cap` when long.
double FittedWidth(const std::vector<Micros>& gaps, double scale, double cap,
                   const TimeMapRules& rules) {
  double width = 0;
  for (Micros gap : gaps) {
    const double drawn = static_cast<double>(gap) * scale;
    width += (gap >= rules.shortest_break) ? std::min(drawn, cap) : drawn;
  }
  return width;
}

}  // namespace

TimeMap TimeMap::Fit(std::span<const Micros> moments, double x_start, double x_end,
                     const TimeMapRules& rules) {
  std::vector<Micros> points(moments.begin(), moments.end());
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() == 1) points.push_back(points.front() + kMicrosecondsPerMillisecond);

  std::vector<Micros> gaps;
  for (std::size_t i = 1; i < points.size(); ++i) gaps.push_back(points[i] - points[i - 1]);
  const double width = std::max(1.0, x_end - x_start);
  const double cap =
      std::max(rules.break_width, rules.break_share * width / static_cast<double>(gaps.size()));

  // The scale at which the stretches fill the width: the fitted width grows with the scale
  // without bound while any stretch is drawn to scale, and up to gaps x cap otherwise, which
  // the cap's share keeps above the width.
  double low = 0;
  double high = width / static_cast<double>(*std::min_element(gaps.begin(), gaps.end()));
  while (FittedWidth(gaps, high, cap, rules) < width) high *= 2;
  for (int i = 0; i < 100 && high - low > high * 1e-12; ++i) {
    const double middle = (low + high) / 2;
    (FittedWidth(gaps, middle, cap, rules) < width ? low : high) = middle;
  }
  TimeMap map;
  map.scale_ = high;

  double x = x_start;
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    const double drawn = static_cast<double>(gaps[i]) * map.scale_;
    const bool shortened = gaps[i] >= rules.shortest_break && drawn > cap;
    const double next = x + (shortened ? cap : drawn);
    if (!shortened && !map.segments_.empty() && !map.segments_.back().shortened) {
      map.segments_.back().end = points[i + 1];
      map.segments_.back().x_end = next;
    } else {
      map.segments_.push_back({points[i], points[i + 1], x, next, shortened});
    }
    x = next;
  }
  map.segments_.back().x_end = x_end;  // no rounding left at the right edge
  return map;
}

double TimeMap::X(Micros time) const {
  if (time <= segments_.front().start) return segments_.front().x_start;
  if (time >= segments_.back().end) return segments_.back().x_end;
  const auto segment = std::lower_bound(segments_.begin(), segments_.end(), time,
                                        [](const TimeSegment& s, Micros t) { return s.end < t; });
  const double share = static_cast<double>(time - segment->start) /
                       static_cast<double>(segment->end - segment->start);
  return segment->x_start + share * (segment->x_end - segment->x_start);
}

TickStep ChooseTickStep(double scale, double min_spacing) {
  for (const TickStep& step : kTickSteps) {
    if (static_cast<double>(step.step) * scale >= min_spacing) return step;
  }
  return kTickSteps.back();
}

}  // namespace veltrano::diagram
