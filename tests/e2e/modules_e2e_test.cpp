// SPDX-License-Identifier: GPL-3.0-or-later
// The programs without their modules (a copy of each in a folder with no lib/veltrano/modules):
// what needs no module runs as ever, since a module is loaded only at its first use; what needs
// one is refused in one line that names the module, exit 2, and writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "diagram/tools.h"

namespace veltrano::e2e {
namespace {

using diagram::testing::ReadWhole;
using diagram::testing::RunTool;
using diagram::testing::ScratchFolder;
using diagram::testing::WriteWhole;

constexpr const char* kTrace =
    "10:00:00.000000 20\n10:00:01.000000 A0\n10:00:01.120000 B0\n10:00:05.000000 20\n";

class ProgramModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_ / "bin");
    for (const char* binary : {VELTRANO_ANALYZE_BINARY, VELTRANO_RECORD_BINARY}) {
      const std::filesystem::path copy =
          folder_ / "bin" / std::filesystem::path(binary).filename().string();
      std::filesystem::copy_file(binary, copy);
      std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    }
    WriteWhole(trace(), kTrace);
    // A capture's global header (little-endian pcap, microseconds, Ethernet), no packet.
    WriteWhole(capture(), std::string("\xd4\xc3\xb2\xa1\x02\x00\x04\x00", 8) +
                              std::string(8, '\0') + std::string("\xff\xff\x00\x00", 4) +
                              std::string("\x01\x00\x00\x00", 4));
    // A session file, written by the program that has its modules.
    const auto written =
        RunTool(folder_, std::string(VELTRANO_ANALYZE_BINARY) + " --system 1 --format sr -o '" +
                             session() + "' '" + trace() + "'");
    ASSERT_EQ(written.status, 0) << written.err;
  }
  std::string Bare(const char* program) const { return (folder_ / "bin" / program).string(); }
  std::string trace() const { return (folder_ / "call.trace").string(); }
  std::string session() const { return (folder_ / "call.sr").string(); }
  std::string capture() const { return (folder_ / "span.pcap").string(); }
  std::string Out(const char* name) const { return (folder_ / name).string(); }

  ScratchFolder folder_;
};

TEST_F(ProgramModulesTest, WhatNeedsNoModuleRunsWithoutThem) {
  const auto report = RunTool(folder_, Bare("veltrano-analyze") + " --system 1 '" + trace() + "'");
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(
      report.out,
      RunTool(folder_, std::string(VELTRANO_ANALYZE_BINARY) + " --system 1 '" + trace() + "'").out);
  const auto version = RunTool(folder_, Bare("veltrano-record") + " --version");
  EXPECT_EQ(version.status, 0) << version.err;
}

TEST_F(ProgramModulesTest, WhatNeedsAModuleIsRefusedInOneLineNamingIt) {
  struct Case {
    std::string command;
    std::string starts;  // what the line starts with
    const char* module;
    std::string written;  // the file it must not leave
  };
  const std::string analyze = Bare("veltrano-analyze");
  const std::string record = Bare("veltrano-record");
  const Case kCases[] = {
      {analyze + " --system 1 '" + session() + "'",
       "veltrano-analyze: session file " + session() + ": ", "veltrano-sigrok.so", ""},
      {analyze + " --system 1 --format sr -o '" + Out("out.sr") + "' '" + trace() + "'",
       "veltrano-analyze: " + Out("out.sr") + ": ", "veltrano-sigrok.so", Out("out.sr")},
      {record + " --port sigrok:demo '" + Out("demo.trace") + "'",
       "veltrano-record: --port sigrok:demo: ", "veltrano-sigrok.so", Out("demo.trace")},
      {record + " --port 'replay:" + session() + "' '" + Out("sr.trace") + "'",
       "veltrano-record: session file " + session() + ": ", "veltrano-sigrok.so", Out("sr.trace")},
      {analyze + " --system 1 '" + capture() + "'", "veltrano-analyze: ", "veltrano-pcap.so", ""},
      {analyze + " --system 1 --diagram '" + Out("call.svg") + "' '" + trace() + "'",
       "veltrano-analyze: " + Out("call.svg") + ": ", "veltrano-draw.so", Out("call.svg")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    const auto run = RunTool(folder_, c.command);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with(c.starts)) << run.err;
    EXPECT_NE(run.err.find(std::string("cannot find ") + c.module + " in " +
                           (folder_ / "lib/veltrano/modules").string()),
              std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    if (!c.written.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.written));
    }
  }
}

}  // namespace
}  // namespace veltrano::e2e
