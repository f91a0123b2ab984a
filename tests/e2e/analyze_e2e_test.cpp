// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-analyze on what the real monitor wrote: a CL/OCL course of two calls (the first
// dialling 305 and answered, the second open at the end) replayed into the monitor, and its log
// file analysed by the real program to the same calls and phases as the trace itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

struct Step {
  int code;
  int hundredths;  // how long it stands
};

std::vector<Step> Course() {
  std::vector<Step> steps = {{5, 100}, {1, 10}, {3, 50}};
  for (int digit : {3, 10, 5}) {
    for (int p = 0; p < digit; ++p) {
      steps.push_back({11, 6});
      steps.push_back({3, p + 1 == digit ? 40 : 4});
    }
  }
  const std::vector<Step> rest = {{2, 300}, {0, 20}, {4, 10}, {5, 100}, {1, 77}, {3, 0}};
  steps.insert(steps.end(), rest.begin(), rest.end());
  return steps;
}

std::string TraceOf(const std::vector<Step>& steps) {
  std::string trace;
  int hundredths = 10 * 360000;
  char line[32];
  for (const Step& step : steps) {
    std::snprintf(line, sizeof line, "%02d:%02d:%02d.%02d %02X\n", hundredths / 360000,
                  hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100, step.code << 4);
    trace += line;
    hundredths += step.hundredths;
  }
  return trace;
}

// The JSON lines of the analysis of a file, parsed; the exit status into `status`.
std::vector<nlohmann::json> Analyse(const std::string& arguments, int& status) {
  const std::string command =
      std::string(VELTRANO_ANALYZE_BINARY) + " --format jsonl " + arguments + " 2>&1";
  FILE* run = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t got; run && (got = std::fread(buffer, 1, sizeof buffer, run)) > 0;) {
    out.append(buffer, got);
  }
  status = run ? ::pclose(run) : -1;
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << line;
    lines.push_back(parsed);
  }
  return lines;
}

using AnalyzeE2eTest = RunTest;

// How far a duration rebuilt from the log file's intervals may lie from the trace's.
constexpr double kClockPrecisionMs = 10.0;

TEST_F(AnalyzeE2eTest, LogFileOfTheMonitorGivesTheCallsOfItsTrace) {
  const std::vector<Step> steps = Course();
  Start(TraceOf(steps));
  program().Type("run1\r2\r");
  // The last change, and the only one at 10:00:10.
  ASSERT_TRUE(program().WaitForText("10:00:10")) << program().Screen();
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);

  int log_status = -1;
  int trace_status = -1;
  const auto from_log = Analyse((drive_.decode() / "RUN1.TXT").string(), log_status);
  const auto from_trace =
      Analyse("--system 2 " + (drive_.base() / "trace.txt").string(), trace_status);
  ASSERT_EQ(log_status, 0);
  ASSERT_EQ(trace_status, 0);

  // The same changes in the same phases and the same calls. The times differ by their date and
  // their precision: the monitor's intervals are differences of single-precision clock readings,
  // some milliseconds off at this time of day.
  ASSERT_EQ(from_log.size(), from_trace.size());
  for (std::size_t i = 0; i < from_log.size(); ++i) {
    SCOPED_TRACE(from_log[i].dump() + "\n" + from_trace[i].dump());
    ASSERT_EQ(from_log[i].size(), from_trace[i].size());
    for (const auto& [key, value] : from_log[i].items()) {
      if (key == "time" || key == "start" || key == "end") continue;
      const nlohmann::json& other = from_trace[i].at(key);
      if (key.ends_with("_ms") && value.is_number()) {
        EXPECT_NEAR(value.get<double>(), other.get<double>(), kClockPrecisionMs) << key;
      } else {
        EXPECT_EQ(value, other) << key;
      }
    }
  }
  std::vector<nlohmann::json> calls;
  for (const nlohmann::json& line : from_log) {
    if (line["type"] == "call") calls.push_back(line);
  }
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["digits"], "305");
  EXPECT_EQ(calls[0]["answered"], true);
  EXPECT_EQ(calls[0]["cleared_by"], "B");
  EXPECT_NEAR(calls[0]["seizure_ack_ms"].get<double>(), 100.0, kClockPrecisionMs);
  EXPECT_EQ(calls[1]["open"], true);
  EXPECT_EQ(from_log.back()["type"], "summary");
  EXPECT_EQ(from_log.back()["changes"], static_cast<int>(steps.size()));
}

}  // namespace
}  // namespace veltrano::e2e
