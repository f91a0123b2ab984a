// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own modules are found from where the program is (here the build tree's tests
// folder); one that is not there, or lacks the entry, is told with the reason.
#include "platform/process/program_module.h"

#include <gtest/gtest.h>

#include <string>

#include "diagram/drawing.h"

namespace veltrano {
namespace {

TEST(ProgramModuleTest, TheDrawingModuleIsFoundAndAMissingOneIsToldWhy) {
  std::string why;
  EXPECT_NE(FindProgramModuleEntry(diagram::kDrawModuleFile, diagram::kDrawEntryName, why),
            nullptr)
      << why;
  why.clear();
  EXPECT_EQ(FindProgramModuleEntry("no-such-module.so", "entry", why), nullptr);
  EXPECT_NE(why.find("cannot find no-such-module.so in "), std::string::npos) << why;
  why.clear();
  EXPECT_EQ(FindProgramModuleEntry(diagram::kDrawModuleFile, "no_such_entry", why), nullptr);
  EXPECT_NE(why.find("has no no_such_entry"), std::string::npos) << why;
}

}  // namespace
}  // namespace veltrano
