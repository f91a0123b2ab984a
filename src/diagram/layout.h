// SPDX-License-Identifier: GPL-3.0-or-later
// The layout of a timing diagram: the measures of its rows in pixels, its fonts, and where each
// row of a picture stands at a size.
#pragma once

#include <cstddef>
#include <vector>

#include "diagram/picture.h"

namespace veltrano::diagram {

// ---- Measures, in pixels ----
inline constexpr double kMargin = 16;
inline constexpr double kLaneLabelWidth = 96;  // left of the lanes: their names
inline constexpr double kTitleHeight = 50;
inline constexpr double kCallRowHeight = 20;
inline constexpr double kFindingRowHeight = 20;
inline constexpr double kMarkRowHeight = 22;
inline constexpr double kDefaultLaneHeight = 46;
inline constexpr double kSmallestLaneHeight = 30;
inline constexpr double kLargestLaneHeight = 90;
inline constexpr double kLaneSwing = 0.6;  // share of a lane between its low and its high level
inline constexpr double kPhaseBandHeight = 24;
inline constexpr double kAxisHeight = 36;
inline constexpr double kKeyRowHeight = 24;
inline constexpr double kKeyLineHeight = 18;  // each further row of a key that wraps
inline constexpr double kKeyItemGap = 16;     // between two items of the key
inline constexpr double kLegendLineHeight = 17;
// The findings listed under the picture at most; past them one line says how many more.
inline constexpr int kMostListedFindings = 20;
// The fewest lines of the findings' list when there are findings (the heading, the first, and
// how many more), for which the lanes give way down to their tightest height.
inline constexpr int kLeastLegendLines = 3;
inline constexpr double kTightestLaneHeight = 16;
inline constexpr double kLabelGap = 6;  // the least room between two labels of a row
inline constexpr double kTickLength = 5;
inline constexpr double kBreakMarkHalf = 5;  // half the width of a break mark's strokes
inline constexpr double kSmallestAutoWidth = 1200;
inline constexpr double kLargestAutoWidth = 4800;
inline constexpr double kAutoWidthPerChange = 12;

// The fewest pixels a change has, on average over the time axis, in a picture that can still
// be read; a selection of more changes than its width allows is refused.
inline constexpr double kLeastPixelsPerChange = 4;
// The most changes a picture `width` pixels wide can show (0: as wide as chosen automatically).
inline constexpr std::size_t MostChanges(int width) {
  const double wide = width > 0 ? width : kLargestAutoWidth;
  return static_cast<std::size_t>((wide - 2 * kMargin - kLaneLabelWidth) / kLeastPixelsPerChange);
}

inline constexpr double kTitleFontSize = 16;
inline constexpr double kTextFontSize = 12;
inline constexpr double kLaneFontSize = 13;
inline constexpr double kSmallFontSize = 10;
inline constexpr const char* kFontFamily = "DejaVu Sans";

// ---- Layout ----
struct Layout {
  double width = 0;
  double height = 0;
  double x_start = 0;  // the time axis runs from x_start to x_end
  double x_end = 0;
  double call_row = -1;  // the top of each row; -1 when the picture has none
  double finding_row = -1;
  double mark_row = -1;
  double lanes_top = 0;
  double lane_height = 0;
  double phase_band = -1;
  double axis = 0;
  double key_row = 0;
  int key_rows = 1;
  double legend = 0;
  int legend_lines = 0;  // finding lines that fit
};

// The finding lines the legend would take: a heading and one a finding, up to the most listed
// and a line for the rest.
int LegendLinesWanted(const Picture& picture);
// The height of every row but the lanes and the legend, with a key of `key_rows` rows.
double FixedHeight(const Picture& picture, int key_rows = 1);
// Where each row stands in a picture of width by height pixels whose key takes `key_rows` rows.
// The key and the findings' list (at least its first lines) come before the lanes' height; the
// list's heading is never drawn alone.
Layout PlanLayout(const Picture& picture, int width, int height, int key_rows = 1);

// The row of each item of the key, the items (of these widths) laid left to right and wrapped
// onto a new row where the next would pass `room`.
std::vector<int> KeyRowOf(const std::vector<double>& widths, double room);

}  // namespace veltrano::diagram
