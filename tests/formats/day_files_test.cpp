// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/day_files.h"

#include <gtest/gtest.h>

namespace veltrano {
namespace {

// A trunk without a trunk line is named by its path as veltrano-serve names the trunks it
// follows, so that both programs give one call the same id.
TEST(TrunkOfPathTest, ADayFileIsItsFoldersTrunkAnotherFileItsOwn) {
  struct Case {
    std::string_view path;
    std::string_view trunk;
  };
  const Case kCases[] = {
      {"/var/lib/veltrano/east/2026-12-24.trace", "east"},
      {"span/ch01/2026-12-24.trace", "ch01"},
      {"2026-12-24.trace", "2026-12-24"},  // no folder to name it
      {"/recordings/east.trace", "east"},
      {"span/ch17.trace", "ch17"},
      {"RUN1.TXT", "RUN1"},
      {"/var/lib/veltrano/east/", "east"},
      {"-", "-"},
      {"", "-"},
  };
  for (const Case& c : kCases) EXPECT_EQ(TrunkOfPath(c.path), c.trunk) << c.path;
}

}  // namespace
}  // namespace veltrano
