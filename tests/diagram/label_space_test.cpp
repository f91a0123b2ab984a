// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagram/label_space.h"

#include <gtest/gtest.h>

namespace veltrano::diagram {
namespace {

TEST(LabelSpaceTest, ALabelIsTakenOnlyInsideAndClearOfEveryOtherByTheGap) {
  LabelSpace space(0, 100, 4);
  EXPECT_TRUE(space.Take({10, 30, 0, 10}));
  EXPECT_FALSE(space.Take({25, 45, 0, 10}));  // overlaps
  EXPECT_FALSE(space.Take({32, 50, 0, 10}));  // closer than the gap
  EXPECT_TRUE(space.Take({34, 50, 0, 10}));
  EXPECT_TRUE(space.Take({12, 28, 10, 20}));  // the row below
  EXPECT_FALSE(space.Take({-1, 5, 0, 10}));   // outside
  EXPECT_FALSE(space.Take({90, 101, 0, 10}));
  EXPECT_FALSE(space.Take({0, 100, 5, 6}));  // what was refused took nothing, the rest stays
}

}  // namespace
}  // namespace veltrano::diagram
