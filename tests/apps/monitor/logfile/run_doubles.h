// SPDX-License-Identifier: GPL-3.0-or-later
// A run's ending assembled from test doubles, for the log file tests: standard output is
// redirected to memory, so a failure report lands in `output` and no key is asked for.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "doubles/test_machine.h"
#include "apps/monitor/failure/errors.h"
#include "apps/monitor/failure/run_ending.h"

namespace veltrano {

// Standard input and output both redirected, on the file system the test brings.
struct RunDoubles : TestMachine {
  explicit RunDoubles(FileSystem& file_system)
      : TestMachine(ConsoleFlags{false, false}, &file_system) {}
};

// The report row's text up to the end of its address, as the failure report writes it.
inline std::string ReportOf(ErrorNumber error, FailureLocation location) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", location.segment, location.offset);
  return std::string(ErrorText(error)) + " in module VELTRANO at address " + address;
}

// Runs a step that must end the run, and checks that it ended with this failure report.
inline void ExpectFailure(RunDoubles& run, const std::function<void()>& step, ErrorNumber error,
                          FailureLocation location) {
  std::size_t before = run.output.bytes().size();
  EXPECT_THROW(step(), RunEnded);
  std::string written = run.output.bytes().substr(before);
  EXPECT_NE(written.find(ReportOf(error, location)), std::string::npos)
      << "expected the report \"" << ReportOf(error, location) << "\", got \"" << written << "\"";
}

}  // namespace veltrano
