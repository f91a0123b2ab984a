// SPDX-License-Identifier: GPL-3.0-or-later
// The sigrok decoder against the analysis, on every designed course of the analysis tests: the
// course as a session file written by veltrano-analyze, decoded by sigrok-cli with the decoder
// the build made, and analysed by veltrano-analyze; the calls (digits, answer, busy, forced
// release, clearing, metering, findings), the digits, the metering pulses and the findings, each
// at its sample, are the same. (The decoder is not told where the data ends, so a call still
// open at the end is the analysis's alone.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "engine/designed_courses.h"
#include "engine/limits.h"
#include "platform/sigrok/sigrok_cli.h"

namespace veltrano::e2e {
namespace {

using analysis::testing::CourseCase;
using analysis::testing::kCases;
using veltrano::testing::RunTool;

constexpr std::uint64_t kRate = 10'000;
constexpr std::int64_t kStartMs = 36'000'000;  // 10:00:00

std::string TraceOf(const CourseCase& c) {
  std::string trace;
  char line[32];
  for (const analysis::Change& change : analysis::testing::Changes(c.course, kStartMs)) {
    const std::int64_t us = change.time;
    std::snprintf(line, sizeof line, "%02lld:%02lld:%02lld.%06lld %02X\n",
                  static_cast<long long>(us / 3'600'000'000),
                  static_cast<long long>(us / 60'000'000 % 60),
                  static_cast<long long>(us / 1'000'000 % 60),
                  static_cast<long long>(us % 1'000'000), change.code << 4);
    trace += line;
  }
  return trace;
}

// The sample of an analysis time text (its last fifteen characters, HH:MM:SS.ffffff).
std::uint64_t SampleOf(const std::string& time) {
  const std::string t = time.substr(time.size() - 15);
  const std::int64_t us = ((std::stoll(t.substr(0, 2)) * 60 + std::stoll(t.substr(3, 2))) * 60 +
                           std::stoll(t.substr(6, 2))) *
                              1'000'000 +
                          std::stoll(t.substr(9, 6));
  return static_cast<std::uint64_t>(us) * kRate / 1'000'000;
}

struct Seen {
  std::vector<std::string> calls;     // "digits=... answered=... ... findings=N"
  std::vector<std::string> findings;  // "SAMPLE [call N ]KIND: TEXT"
  std::string digits;
  int metering = 0;
};

// A timing limit set on both sides: NAME and its value in milliseconds.
struct SetLimit {
  std::string name;
  std::string ms;
};

class DecoderE2eTest : public RunTest, public ::testing::WithParamInterface<CourseCase> {
 protected:
  // `system`: the --system value of both (empty: the course's number).
  void ExpectTheSame(const CourseCase& c, const std::vector<SetLimit>& limits = {},
                     const std::string& system = "");
  veltrano::testing::ScratchFolder folder_;
};

void DecoderE2eTest::ExpectTheSame(const CourseCase& c, const std::vector<SetLimit>& limits,
                                   const std::string& named_system) {
  std::string limit_options;
  std::string decoder_options;
  for (const SetLimit& limit : limits) {
    limit_options += " --limit " + limit.name + "=" + limit.ms;
    decoder_options += ":" + limit.name + "=" + limit.ms;
  }
  const auto trace = drive_.WriteAside("course.trace", TraceOf(c));
  const std::string session = (drive_.base() / "course.sr").string();
  const std::string system = named_system.empty() ? std::to_string(c.system) : named_system;
  const std::string analyze = std::string(VELTRANO_ANALYZE_BINARY) + " --system " + system;
  const auto written = RunTool(
      folder_, analyze + " --format sr --samplerate 10k -o " + session + " " + trace.string());
  ASSERT_EQ(written.status, 0) << written.err;

  // The analysis of the session file.
  const auto jsonl = RunTool(folder_, analyze + limit_options + " --format jsonl " + session);
  ASSERT_EQ(jsonl.status, 0) << jsonl.err;
  Seen analysed;
  std::istringstream lines(jsonl.out);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json o = nlohmann::json::parse(line);
    if (o["type"] == "call" && o["open"].get<bool>()) {
      // Its metering pulses are shown as each ends; the rest of it ends with the data.
      analysed.metering += o["metering_pulses"].get<int>();
    } else if (o["type"] == "call") {
      auto yes = [&](const char* key) { return o[key].get<bool>() ? "yes" : "no"; };
      const std::string digits = o["digits"].get<std::string>();
      analysed.calls.push_back(
          "digits=" + (digits.empty() ? std::string("-") : digits) + " answered=" +
          yes("answered") + " busy=" + yes("busy") + " forced-release=" + yes("forced_release") +
          " cleared-by=" + (o["cleared_by"].is_null() ? "-" : o["cleared_by"].get<std::string>()) +
          " metering=" + std::to_string(o["metering_pulses"].get<int>()) +
          " findings=" + std::to_string(o["findings"].get<int>()));
      analysed.digits += digits;
      analysed.metering += o["metering_pulses"].get<int>();
    } else if (o["type"] == "anomaly" && o["kind"] != "open-call") {
      analysed.findings.push_back(
          std::to_string(SampleOf(o["time"].get<std::string>())) + " " +
          (o["call"].is_null() ? "" : "call " + std::to_string(o["call"].get<int>()) + " ") +
          o["kind"].get<std::string>() + ": " + o["text"].get<std::string>());
    }
  }

  // The decoder's annotations of the same file.
  const auto decoded = RunTool(
      folder_, "SIGROKDECODE_DIR='" + std::string(VELTRANO_DECODERS_DIR) + "' sigrok-cli -i " +
                   session + " -P veltrano:system=" + system + decoder_options +
                   " -A veltrano=calls:digits:meterings:findings --protocol-decoder-samplenum");
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  Seen found;
  const std::regex annotation(R"((\d+)-(\d+) veltrano-1: (.*))");
  const std::regex call(R"(call \d+: (.*))");
  const std::regex digit(R"(digit (.) \(\d+ pulses\))");
  std::istringstream out(decoded.out);
  for (std::string line; std::getline(out, line);) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, annotation)) << line;
    const std::string text = match[3];
    std::smatch part;
    if (std::regex_match(text, part, call)) {
      found.calls.push_back(part[1]);
    } else if (std::regex_match(text, part, digit)) {
      found.digits += part[1].str();
    } else if (text.starts_with("metering pulse ")) {
      ++found.metering;
    } else {
      found.findings.push_back(match[1].str() + " " + text);
    }
  }
  EXPECT_EQ(found.calls, analysed.calls);
  EXPECT_EQ(found.digits, analysed.digits);
  EXPECT_EQ(found.metering, analysed.metering);
  EXPECT_EQ(found.findings, analysed.findings);
}

TEST_P(DecoderE2eTest, TheDecoderFindsWhatTheAnalysisFinds) {
  if (!veltrano::testing::HaveTool("sigrok-cli")) GTEST_SKIP() << "sigrok-cli is not installed";
  ExpectTheSame(GetParam());
}

// The limits are the decoder's options, by the analysis's names.
TEST_P(DecoderE2eTest, WithOtherLimitsTheTwoAgreeAsWell) {
  if (!veltrano::testing::HaveTool("sigrok-cli")) GTEST_SKIP() << "sigrok-cli is not installed";
  ExpectTheSame(GetParam(), {{"glitch", "40"},
                             {"seizure-ack", "110"},
                             {"metering-pulse", "100"},
                             {"break-min", "61"},
                             {"break-max", "62.5"},
                             {"make-min", "39"},
                             {"make-max", "41"},
                             {"inter-digit", "300"},
                             {"release-guard", "150"}});
}

INSTANTIATE_TEST_SUITE_P(DesignedCourses, DecoderE2eTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A shipped variant is the decoder's as it is the analysis's: R2 whose seizure acknowledgement
// is backward 0-0 (code 8), a call answered, metered and cleared back, and the same course
// with R2's own acknowledgement, which the variant finds out of its rules.
class DecoderVariantE2eTest : public DecoderE2eTest {};

TEST_F(DecoderVariantE2eTest, TheDecoderReadsTheVariantAsTheAnalysisDoes) {
  if (!veltrano::testing::HaveTool("sigrok-cli")) GTEST_SKIP() << "sigrok-cli is not installed";
  const analysis::testing::Course rest = {{9, 3000},  {8, 150}, {9, 2000},
                                          {11, 1200}, {3, 450}, {2, 1000}};
  CourseCase ack00{
      "r2_ack00", 1, analysis::testing::Course{{2, 1000}, {10, 150}, {8, 2000}} + rest, {}, {}};
  ExpectTheSame(ack00, {}, "r2-ack00");
  CourseCase ack11{
      "r2_ack11", 1, analysis::testing::Course{{2, 1000}, {10, 150}, {11, 2000}} + rest, {}, {}};
  ExpectTheSame(ack11, {}, "r2-ack00");
}

// The courses that set limits of their own (the blocking and answer limits, off by default).
class DecoderCourseLimitsE2eTest : public DecoderE2eTest {};

std::vector<CourseCase> CoursesWithLimits() {
  std::vector<CourseCase> courses;
  for (const CourseCase& c : kCases) {
    if (!c.limits.empty()) courses.push_back(c);
  }
  return courses;
}

// The course's own settings, as the analysis reads them, given to both in milliseconds.
TEST_P(DecoderCourseLimitsE2eTest, WithTheCourseOwnLimitsTheTwoAgreeAsWell) {
  if (!veltrano::testing::HaveTool("sigrok-cli")) GTEST_SKIP() << "sigrok-cli is not installed";
  std::vector<SetLimit> limits;
  for (const std::string& setting : GetParam().limits) {
    analysis::Limits read;
    read.Apply(setting);
    const std::string name = setting.substr(0, setting.find('='));
    for (const analysis::LimitInfo& info : analysis::LimitTable()) {
      if (info.name == name) limits.push_back({name, std::to_string(read[info.limit] / 1000)});
    }
  }
  ASSERT_EQ(limits.size(), GetParam().limits.size());
  ExpectTheSame(GetParam(), limits);
}

INSTANTIATE_TEST_SUITE_P(DesignedCourses, DecoderCourseLimitsE2eTest,
                         ::testing::ValuesIn(CoursesWithLimits()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(DecoderTablesE2eTest, TheDecoderCarriesTheTablesTheAnalysisRunsOn) {
  // Written anew from the analysis's tables and the shipped variants, they are the decoder's
  // byte for byte.
  const veltrano::testing::ScratchFolder folder;
  const auto fresh_tables = folder / "tables.py";
  std::vector<std::string> variants;
  for (const auto& entry : std::filesystem::directory_iterator(VELTRANO_SYSTEMS_DIR)) {
    variants.push_back(entry.path().string());
  }
  std::sort(variants.begin(), variants.end());
  std::string command = std::string(VELTRANO_DECODER_TABLES_BINARY) + " " + fresh_tables.string();
  for (const std::string& variant : variants) command += " " + variant;
  const auto said = veltrano::testing::RunTool(folder, command);
  ASSERT_EQ(said.status, 0) << said.err;
  const auto fresh = ReadBytes(fresh_tables);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(ReadBytes(std::filesystem::path(VELTRANO_DECODERS_DIR) / "veltrano" / "tables.py"),
            fresh);
}

}  // namespace
}  // namespace veltrano::e2e
