// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagram/layout.h"

#include <gtest/gtest.h>

#include "diagram/designed_calls.h"
#include "diagram/lanes.h"
#include "diagram/renderer.h"

namespace veltrano::diagram {
namespace {

Picture WithFindings(int count) {
  Picture picture = testing::DesignedDecadicCall();
  picture.findings.clear();
  for (int i = 0; i < count; ++i) {
    picture.findings.push_back({picture.from + i * testing::kMs, "finding " + std::to_string(i)});
  }
  return picture;
}

// The bottom of what the layout places: the key's rows and the findings' lines.
double Bottom(const Layout& layout) {
  return layout.legend + layout.legend_lines * kLegendLineHeight;
}

// At the smallest size the key keeps all its rows and the findings keep their first lines (the
// lanes give way); the heading of the list never stands alone.
TEST(LayoutTest, ASmallPictureKeepsTheWholeKeyAndTheFirstFindings) {
  const struct {
    int findings;
    int key_rows;
    int least_lines;
  } cases[] = {{200, 3, kLeastLegendLines}, {1, 3, 2}, {2, 2, 3}, {200, 1, kLeastLegendLines}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.findings) + " findings, key rows " + std::to_string(c.key_rows));
    const Picture picture = WithFindings(c.findings);
    const Layout layout =
        PlanLayout(picture, kSmallestImage.width, kSmallestImage.height, c.key_rows);
    EXPECT_EQ(layout.key_rows, c.key_rows);
    EXPECT_GE(layout.legend_lines, c.least_lines);
    EXPECT_NE(layout.legend_lines, 1);
    EXPECT_LE(Bottom(layout), kSmallestImage.height);
    EXPECT_GE(layout.legend, layout.key_row + kKeyRowHeight + (c.key_rows - 1) * kKeyLineHeight);
    EXPECT_GE(layout.lane_height, kTightestLaneHeight);
  }
  // With room to spare the lanes keep their usual height, and the list is capped.
  const Layout roomy = PlanLayout(WithFindings(1569), 1600, 1200);
  EXPECT_GE(roomy.lane_height, kSmallestLaneHeight);
  EXPECT_EQ(roomy.legend_lines, 1 + kMostListedFindings + 1);
  EXPECT_LE(Bottom(roomy), 1200);
}

TEST(LayoutTest, TheKeyWrapsWhereTheNextItemWouldPassTheRoom) {
  EXPECT_EQ(KeyRowOf({70, 250, 80, 80, 80, 80}, 400), (std::vector<int>{0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(KeyRowOf({500, 60, 60}, 400), (std::vector<int>{0, 1, 1}));  // too wide: alone
  EXPECT_EQ(KeyRowOf({}, 400), std::vector<int>{});
  EXPECT_EQ(MostChanges(800), static_cast<std::size_t>((800 - 2 * kMargin - kLaneLabelWidth) /
                                                       kLeastPixelsPerChange));
  EXPECT_EQ(MostChanges(0), MostChanges(static_cast<int>(kLargestAutoWidth)));
}

}  // namespace
}  // namespace veltrano::diagram
