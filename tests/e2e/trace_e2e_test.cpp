// SPDX-License-Identifier: GPL-3.0-or-later
// Traces through the real program: what is not a regular file is refused before the screen, and
// a recording with six fraction digits replays to the same log file as its two-digit twin.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

using TraceE2eTest = RunTest;

// Neither reads without end (/dev/zero) nor hangs in open (a FIFO with no writer): one line on
// standard error that names the file, exit 2, the screen untouched.
TEST_F(TraceE2eTest, WhatIsNotARegularFileIsRefusedBeforeTheScreen) {
  const std::string fifo = (drive_.base() / "trace.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto errors = drive_.base() / "stderr.txt";
  for (const std::string& port :
       {std::string("replay:/dev/zero"), "play:" + fifo, "replay:" + fifo}) {
    SCOPED_TRACE(port);
    RunOptions options = OptionsFor(drive_, port);
    options.stderr_file = errors;
    program_ = std::make_unique<Program>(options);
    EXPECT_EQ(program().WaitExit(), 2);
    const std::string message = ReadBytes(errors).value_or("");
    EXPECT_NE(message.find(port.substr(port.find(':') + 1) + ": "), std::string::npos) << message;
    EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    for (int row = 1; row <= kRows; ++row) EXPECT_EQ(program().Row(row), "") << "row " << row;
  }
}

// The clock reads whole hundredths cut from the finer time.
TEST_F(TraceE2eTest, ARecordingReplaysToTheLogOfItsTwoDigitTwin) {
  const std::string kTwin[] = {
      "10:15:30.00 20\n10:15:33.50 A0\n",
      "\xEF\xBB\xBF# veltrano recording\n# port demo\n# date 2026-12-23\n"
      "10:15:30.009999 20\n10:15:33.500001 A0\n",
  };
  std::optional<std::string> logs[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Start(kTwin[i]);
    const std::string name = "run" + std::to_string(i + 1);
    program().Type(name + "\r1\r");
    ASSERT_TRUE(program().WaitFor([&] { return program().Row(13).ends_with(text::kSys1Code10); }));
    program().Type("x");
    ASSERT_EQ(program().WaitExit(), 0);
    logs[i] = Log("RUN" + std::to_string(i + 1) + ".TXT");
    ASSERT_TRUE(logs[i].has_value());
  }
  EXPECT_EQ(logs[0], logs[1]);
}

}  // namespace
}  // namespace veltrano::e2e
