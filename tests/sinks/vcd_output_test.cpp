// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/vcd_output.h"

#include <gtest/gtest.h>

#include "sinks/sink_fixture.h"

namespace veltrano::analysis {
namespace {

using testing::At;
using testing::ChangeAt;
using testing::DatedRecording;
using testing::TextOutput;

// The dump counts from the first change: a change after the next midnight lies on after it, in
// the units of the timescale, never back at its time of day.
TEST(VcdOutput, TimesGoOnAcrossMidnight) {
  TextOutput out;
  const InputInfo info = DatedRecording("line.trace");
  VcdOutputWriter writer(out, diagram::kVcdTimescales.back());  // 1 ms
  writer.BeginInput(info);
  writer.OnChange({ChangeAt(At(23, 23, 59, 59), 2), Phase::kIdle, std::nullopt, false, {}});
  writer.OnChange({ChangeAt(At(24, 0, 0, 1), 10), Phase::kSeizure, 1, false, {}});
  writer.OnSummary(Summary{});
  writer.Flush();
  const std::string& dump = out.text;
  const std::size_t before = dump.find("\n#0\n");
  const std::size_t after = dump.find("\n#2000\n");
  ASSERT_NE(before, std::string::npos) << dump;
  ASSERT_NE(after, std::string::npos) << dump;
  EXPECT_LT(before, after);
  EXPECT_EQ(writer.CompletionWarning(), std::nullopt);
}

}  // namespace
}  // namespace veltrano::analysis
