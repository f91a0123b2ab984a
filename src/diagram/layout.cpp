// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagram/layout.h"

#include <algorithm>
#include <cmath>

#include "diagram/lanes.h"

namespace veltrano::diagram {

int LegendLinesWanted(const Picture& picture) {
  return picture.findings.empty() ? 0 : static_cast<int>(picture.findings.size()) + 1;
}

double FixedHeight(const Picture& picture) {
  double height = 2 * kMargin + kTitleHeight + kAxisHeight + kKeyRowHeight;
  if (picture.calls.size() > 1) height += kCallRowHeight;
  if (!picture.findings.empty()) height += kFindingRowHeight;
  if (!picture.digits.empty() || !picture.metering.empty()) height += kMarkRowHeight;
  if (!picture.phases.empty()) height += kPhaseBandHeight;
  return height;
}

Layout PlanLayout(const Picture& picture, int width, int height) {
  Layout layout;
  layout.width = width;
  layout.height = height;
  layout.x_start = kMargin + kLaneLabelWidth;
  layout.x_end = width - kMargin;

  const double fixed = FixedHeight(picture);
  const int wanted = LegendLinesWanted(picture);
  double room = height - fixed - wanted * kLegendLineHeight;
  layout.lane_height = std::clamp(room / kLaneCount, kSmallestLaneHeight, kLargestLaneHeight);
  room = height - fixed - kLaneCount * layout.lane_height;
  layout.legend_lines =
      std::clamp(static_cast<int>(std::floor(room / kLegendLineHeight)), 0, wanted);

  double y = kMargin + kTitleHeight;
  if (picture.calls.size() > 1) layout.call_row = y, y += kCallRowHeight;
  if (!picture.findings.empty()) layout.finding_row = y, y += kFindingRowHeight;
  if (!picture.digits.empty() || !picture.metering.empty())
    layout.mark_row = y, y += kMarkRowHeight;
  layout.lanes_top = y;
  y += kLaneCount * layout.lane_height;
  if (!picture.phases.empty()) layout.phase_band = y, y += kPhaseBandHeight;
  layout.axis = y;
  y += kAxisHeight;
  layout.key_row = y;
  y += kKeyRowHeight;
  layout.legend = y;
  return layout;
}

}  // namespace veltrano::diagram
