// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagram/layout.h"

#include <algorithm>
#include <cmath>

#include "diagram/lanes.h"

namespace veltrano::diagram {

int LegendLinesWanted(const Picture& picture) {
  if (picture.findings.empty()) return 0;
  // The heading is the 1 in front. 5 findings want 6 lines; 25 want 22: the heading, 20 findings
  // and the line for the rest.
  return 1 +
         static_cast<int>(std::min(picture.findings.size(), std::size_t{kMostListedFindings + 1}));
}

double FixedHeight(const Picture& picture, int key_rows) {
  double height = 2 * kMargin + kTitleHeight + kAxisHeight + kKeyRowHeight +
                  std::max(0, key_rows - 1) * kKeyLineHeight;
  // The conditions for these optional rows must stay the same as those in PlanLayout, or the
  // height reserved here would differ from the rows placed there.
  if (picture.calls.size() > 1) height += kCallRowHeight;
  if (!picture.findings.empty()) height += kFindingRowHeight;
  if (!picture.digits.empty() || !picture.metering.empty()) height += kMarkRowHeight;
  if (!picture.phases.empty()) height += kPhaseBandHeight;
  return height;
}

Layout PlanLayout(const Picture& picture, int width, int height, int key_rows) {
  Layout layout;
  layout.width = width;
  layout.height = height;
  layout.x_start = kMargin + kLaneLabelWidth;
  layout.x_end = width - kMargin;
  layout.key_rows = std::max(1, key_rows);

  const double fixed = FixedHeight(picture, layout.key_rows);
  const int wanted = LegendLinesWanted(picture);
  double room = height - fixed - wanted * kLegendLineHeight;
  layout.lane_height = std::clamp(room / kLaneCount, kSmallestLaneHeight, kLargestLaneHeight);
  const int least = std::min(wanted, kLeastLegendLines);
  // With 5 findings, no other optional rows and a height of 300, fixed is 162 and the lanes are
  // first held at 30, leaving 18 pixels where three lines need 51. The lanes then shrink to (138 -
  // 51) / 4 = 21.75, and exactly three lines fit.
  if (height - fixed - kLaneCount * layout.lane_height < least * kLegendLineHeight) {
    // Too low for the first findings at the usual lanes: the lanes give way.
    layout.lane_height = std::clamp((height - fixed - least * kLegendLineHeight) / kLaneCount,
                                    kTightestLaneHeight, kSmallestLaneHeight);
  }
  room = height - fixed - kLaneCount * layout.lane_height;
  // The room is negative when even the tightest lanes overfill the height; the clamp turns that
  // into no lines.
  layout.legend_lines =
      std::clamp(static_cast<int>(std::floor(room / kLegendLineHeight)), 0, wanted);
  if (layout.legend_lines == 1) layout.legend_lines = 0;  // a heading without a finding

  double y = kMargin + kTitleHeight;
  // The comma keeps both assignments under the if: the row takes the current y as its top, then y
  // moves past it. A row left out keeps -1 and takes no height.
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
  y += kKeyRowHeight + (layout.key_rows - 1) * kKeyLineHeight;
  layout.legend = y;
  return layout;
}

std::vector<int> KeyRowOf(const std::vector<double>& widths, double room) {
  std::vector<int> rows;
  int row = 0;
  double x = 0;
  for (const double width : widths) {
    // The test on x keeps an item wider than the room on a row of its own instead of leaving an
    // empty row before it. Widths 100, 100, 100 in a room of 250 give rows 0, 0, 1, since the
    // third would end at 332.
    if (x > 0 && x + width > room) {
      ++row;
      x = 0;
    }
    rows.push_back(row);
    x += width + kKeyItemGap;
  }
  return rows;
}

}  // namespace veltrano::diagram
