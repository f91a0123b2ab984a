// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/output_formats.h"

#include <gtest/gtest.h>

#include <set>

namespace veltrano::analysis {
namespace {

// The help of --format and the refusals of the options some formats take are made from the
// rows, so a new row is in them without another edit: each name once, and the texts as
// veltrano-analyze has always given them.
TEST(OutputFormats, HelpAndRefusalsComeFromTheRows) {
  std::set<std::string_view> names;
  for (const OutputFormatRow& row : OutputFormats()) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_EQ(&RowOf(row.format), &row);
  }
  EXPECT_EQ(OutputFormats().front().format, OutputFormat::kReport);  // the default
  EXPECT_EQ(FormatHelp(),
            "output: report (default), csv, calls-csv (a row per call), jsonl, vcd (a value "
            "change dump for PulseView, sigrok-cli and GTKWave), or sr (a sigrok session file, "
            "with -o)");
  EXPECT_EQ(FormatsTaking(FormatOption::kFindingsOnly), "--format report or jsonl");
  EXPECT_EQ(FormatsTaking(FormatOption::kTimescale), "--format vcd");
  EXPECT_EQ(FormatsTaking(FormatOption::kSampleRate), "--format sr");
}

}  // namespace
}  // namespace veltrano::analysis
