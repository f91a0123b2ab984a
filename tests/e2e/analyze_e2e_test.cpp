// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-analyze on what the real monitor wrote: a CL/OCL course of two calls (the first
// dialling 305 and answered, the second open at the end) replayed into the monitor, and its log
// file analysed by the real program to the same calls and phases as the trace itself.
#include <gtest/gtest.h>
#include <sys/wait.h>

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

// --limit takes one value an occurrence, in each of its spellings, and leaves the files after it
// to be files: a glitch limit of 2 ms makes the 5 ms state a change of its own.
TEST(AnalyzeLimitOption, TakesOneValueAnOccurrenceWhereverItStands) {
  TempDrive drive;
  const std::string file = drive
                               .WriteAside("short.trace",
                                           "10:00:00.000 50\n10:00:01.000 10\n10:00:01.100 30\n"
                                           "10:00:01.105 70\n10:00:01.300 30\n10:00:02.000 50\n")
                               .string();
  struct Case {
    std::string arguments;
    int glitches;
  };
  const Case cases[] = {
      {"--system 2 " + file, 1},
      {"--system 2 --limit glitch=2 " + file, 0},
      {"--system 2 --limit=glitch=2 " + file, 0},
      {"--limit glitch=2 --limit seizure-ack=2s --system 2 " + file + " " + file, 0},
      {"--system 2 " + file + " --limit glitch=2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    int status = -1;
    const auto lines = Analyse(c.arguments, status);
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["anomalies_by_kind"]["glitch"], c.glitches) << lines.back().dump();
  }
}

// --system takes a shipped variant by its name and a variant file by its path: an R2 call whose
// seizure is acknowledged with backward 0-0 is a fault under r2 and a clean answered call under
// the variant; a bad variant file is refused with one line naming it, exit 2.
TEST(AnalyzeSystemOption, TakesVariantsByNameAndByFile) {
  TempDrive drive;
  const std::string trace = drive
                                .WriteAside("ack00.trace",
                                            "14:58:46.00 20\n14:58:49.00 A0\n14:58:49.12 80\n"
                                            "14:58:54.50 90\n14:59:59.95 B0\n15:00:01.15 30\n"
                                            "15:00:01.60 20\n")
                                .string();
  const std::string mine = drive
                               .WriteAside("mine.json",
                                           R"({"name": "r2-mine", "varies": "r2",
                          "remove": [{"from": "seizure", "code": 11, "pairs": "0-0 1-1"}],
                          "add": [{"from": "seizure", "code": 8, "pairs": "0-0 0-0",
                                   "to": "seizure-ack"}]})")
                               .string();
  struct Case {
    std::string system;
    bool answered;
    int unexpected;
  };
  const Case cases[] = {{"r2", false, 1}, {"1", false, 1}, {"r2-ack00", true, 0}, {mine, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    int status = -1;
    const auto lines = Analyse("--system " + c.system + " " + trace, status);
    ASSERT_EQ(status, 0);
    ASSERT_GE(lines.size(), 2u);
    const nlohmann::json& call = lines[lines.size() - 2];
    ASSERT_EQ(call["type"], "call");
    EXPECT_EQ(call["system"], 1);
    EXPECT_EQ(call["answered"], c.answered);
    EXPECT_EQ(lines.back()["anomalies"], c.unexpected);
    EXPECT_EQ(lines.back()["anomalies_by_kind"]["unexpected-transition"], c.unexpected);
  }

  const std::string bad = drive.WriteAside("bad.json", R"({"name": "b", "varies": "r3"})").string();
  const std::string command =
      std::string(VELTRANO_ANALYZE_BINARY) + " --system " + bad + " " + trace + " 2>&1";
  FILE* run = ::popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string said;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, run)) > 0;) {
    said.append(buffer, got);
  }
  const int status = ::pclose(run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_EQ(said, "veltrano-analyze: --system: " + bad +
                      ": \"varies\": no built-in system is named \"r3\" (r2, cl, tcl, or 1 to "
                      "3)\n");
}

}  // namespace
}  // namespace veltrano::e2e
