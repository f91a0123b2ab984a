// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-analyze --follow on a recording that veltrano-record writes meanwhile, in real time:
// the live analysis gives, object for object, what the analysis of the finished file gives. The
// course has an 8 ms glitch during the answer (which a wait for data used to take for a metering
// pulse) and a seizure that is never acknowledged (a timing finding when its limit passes).
// A folder of day files is followed across midnight into the next day's file.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

struct Step {
  int code;
  int ms;  // how long it stands
};

// A trace for play: the course from 10:00:00.
std::string PlayTrace(const std::vector<Step>& steps) {
  std::string trace;
  int ms = 10 * 3'600'000;
  char line[40];
  for (const Step& step : steps) {
    std::snprintf(line, sizeof line, "%02d:%02d:%02d.%03d %02X\n", ms / 3'600'000, ms / 60'000 % 60,
                  ms / 1000 % 60, ms % 1000, step.code << 4);
    trace += line;
    ms += step.ms;
  }
  return trace;
}

std::vector<std::string> NonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

class FollowE2eTest : public RunTest {
 protected:
  RunOptions Options(std::string binary, std::vector<std::string> arguments) const {
    RunOptions options = OptionsFor(drive_, "");
    options.environment.erase("VELTRANO_PORT");
    options.binary = std::move(binary);
    options.arguments = std::move(arguments);
    return options;
  }
  // The JSON lines of the analysis of the finished input, and the followed ones beside them.
  void ExpectTheFinishedAnalysis(const std::filesystem::path& input,
                                 const std::filesystem::path& followed,
                                 std::vector<std::string>& expected) {
    const auto whole = drive_.base() / "whole.jsonl";
    Program again(Options(VELTRANO_ANALYZE_BINARY, {"--system", "1", "--format", "jsonl", "-o",
                                                    whole.string(), input.string()}));
    ASSERT_EQ(again.WaitExit(), 0) << again.Screen();
    expected = NonEmptyLines(ReadBytes(whole).value_or(""));
    EXPECT_EQ(NonEmptyLines(ReadBytes(followed).value_or("")), expected);
    ASSERT_FALSE(expected.empty());
  }
};

TEST_F(FollowE2eTest, FollowingARecordingAsItIsWrittenGivesWhatTheFinishedFileGives) {
  // R2: a call answered, with an 8 ms glitch and a metering pulse; then a seizure never
  // acknowledged; idle at the end.
  std::vector<Step> course = {{2, 500}, {10, 150}, {11, 300}, {9, 500}};
  // Glitches at every phase of the follower's reading: each a state of 8 ms.
  for (int glitch = 0; glitch < 30; ++glitch) {
    course.push_back({8, 8});
    course.push_back({9, 60 + glitch % 7});
  }
  const std::vector<Step> rest = {{8, 150}, {9, 400},   {11, 200}, {3, 200},
                                  {2, 500}, {10, 1500}, {2, 0}};
  course.insert(course.end(), rest.begin(), rest.end());
  const auto play = drive_.WriteAside("play.trace", PlayTrace(course));
  const auto recording = drive_.base() / "trunk.trace";
  const auto live = drive_.base() / "live.jsonl";

  Program recorder(
      Options(VELTRANO_RECORD_BINARY, {"--port", "play:" + play.string(), recording.string()}));
  ASSERT_TRUE(recorder.WaitFor([&] { return std::filesystem::exists(recording); }))
      << recorder.Screen();
  // -o FILE under --follow is written in place as objects complete: it is read as it grows.
  Program analyzer(Options(
      VELTRANO_ANALYZE_BINARY,
      {"--system", "1", "--follow", "--format", "jsonl", "-o", live.string(), recording.string()}));

  // The second call ends with the idle line: the live analysis has read the whole course.
  ASSERT_TRUE(analyzer.WaitFor([&] {
    return ReadBytes(live).value_or("").find(R"({"type":"call","number":2,)") != std::string::npos;
  })) << ReadBytes(live).value_or("")
      << recorder.Screen();
  recorder.Signal(SIGTERM);
  ASSERT_EQ(recorder.WaitExit(), 0);
  analyzer.Signal(SIGTERM);
  ASSERT_EQ(analyzer.WaitExit(), 0) << analyzer.Screen();

  std::vector<std::string> expected;
  ASSERT_NO_FATAL_FAILURE(ExpectTheFinishedAnalysis(recording, live, expected));
  EXPECT_NE(expected.back().find(R"("calls":2,)"), std::string::npos) << expected.back();
  // The seizure of the second call was never acknowledged.
  bool overdue = false;
  for (const std::string& line : expected) {
    overdue = overdue || line.find("the seizure was not acknowledged") != std::string::npos;
  }
  EXPECT_TRUE(overdue);
  // The recorder states the local clock's UTC offset, and the analysis gives it with every time.
  const std::string text = ReadBytes(recording).value_or("");
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n# date \d{4}-\d\d-\d\d [+-]\d\d:\d\d\n)")))
      << text;
  EXPECT_TRUE(std::regex_search(expected.front(),
                                std::regex(R"("time":"\d{4}-\d\d-\d\dT[0-9:.]+[+-]\d\d:\d\d")")))
      << expected.front();
}

// A folder of day files written across midnight as veltrano-record --daily writes it (a writer
// stands for the recorder, whose clock cannot be set to midnight here: a file begun with its
// header at the first event of the day, every event one write, no faster than the line's own
// time) while the analysis follows the folder, started before the folder exists. It says once
// that it waits, goes on into the next day's file when it appears, and gives what the analysis
// of the finished folder gives. The call over midnight is one call.
TEST_F(FollowE2eTest, FollowingADailyFolderGoesOnIntoTheNextDaysFile) {
  const auto folder = drive_.base() / "trunk";
  const auto live = drive_.base() / "live.jsonl";
  Program analyzer(Options(
      VELTRANO_ANALYZE_BINARY,
      {"--system", "1", "--follow", "--format", "jsonl", "-o", live.string(), folder.string()}));
  ASSERT_TRUE(analyzer.WaitForText("trunk: not there yet")) << analyzer.Screen();
  std::filesystem::create_directory(folder);
  analyzer.Pump(100ms);

  const std::string header = "# veltrano recording\n# port demo\n";
  struct Day {
    const char* file;
    std::string header;
    std::vector<std::string> events;  // each 100 ms after the one before, or later
  };
  const Day days[] = {
      {"2026-12-24.trace",
       header + "# date 2026-12-24 +00:00\n# start 23:59:58.000000\n",
       {"23:59:58.000000 20", "23:59:58.200000 A0", "23:59:58.350000 B0", "23:59:58.650000 90",
        "23:59:59.000000 80", "23:59:59.008000 90", "23:59:59.500000 80", "23:59:59.650000 90"}},
      {"2026-12-25.trace",
       header + "# date 2026-12-25 +00:00\n",
       {"00:00:00.300000 B0", "00:00:00.600000 30", "00:00:00.800000 20", "00:00:01.000000 A0"}}};
  for (const Day& day : days) {
    const auto path = folder / day.file;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(day.header.c_str(), file);
    std::fflush(file);
    for (const std::string& event : day.events) {
      analyzer.Pump(50ms);
      std::fputs((event + "\n").c_str(), file);
      std::fflush(file);  // one line a write
    }
    std::fclose(file);
  }
  ASSERT_TRUE(analyzer.WaitFor([&] {
    return ReadBytes(live).value_or("").find(R"({"type":"call","number":1,)") != std::string::npos;
  })) << ReadBytes(live).value_or("")
      << analyzer.Screen();
  analyzer.Pump(700ms);  // the last seizure stands its limit by the line's clock
  analyzer.Signal(SIGTERM);
  ASSERT_EQ(analyzer.WaitExit(), 0) << analyzer.Screen();

  std::vector<std::string> expected;
  ASSERT_NO_FATAL_FAILURE(ExpectTheFinishedAnalysis(folder, live, expected));
  EXPECT_NE(expected.back().find(R"("calls":2,)"), std::string::npos) << expected.back();
  EXPECT_NE(expected.back().find(R"("metering_pulses":1,)"), std::string::npos) << expected.back();
  std::string call;
  for (const std::string& line : expected) {
    if (line.starts_with(R"({"type":"call","number":1,)")) call = line;
  }
  EXPECT_NE(call.find(R"("start":"2026-12-24T23:59:58.200000+00:00")"), std::string::npos) << call;
  EXPECT_NE(call.find(R"("end":"2026-12-25T00:00:00.800000+00:00")"), std::string::npos) << call;
  EXPECT_NE(call.find(R"("open":false,"answered":true,)"), std::string::npos) << call;
  EXPECT_NE(call.find(R"("input":")" + (folder / "2026-12-25.trace").string()), std::string::npos)
      << call;
  // Stopped, the follower said nothing but its one line of waiting.
  EXPECT_EQ(analyzer.Row(2).find("veltrano-analyze"), std::string::npos) << analyzer.Screen();
}

// A recorder stopped during a seizure (cleanly, or killed) and started again with --append: the
// analysis of the file closes no call across the restart. The seizure is a call open where the
// recording stops, the restart a gap finding, and the line after it unknown until idle.
TEST_F(FollowE2eTest, ARecorderRestartedDuringASeizureIsAGapNotAClear) {
  const auto recording = drive_.base() / "trunk.trace";
  for (const int stop_signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(stop_signal == SIGTERM ? "stopped" : "killed");
    std::filesystem::remove(recording);
    const auto seized = drive_.WriteAside("seized.trace", PlayTrace({{2, 200}, {10, 0}}));
    const auto idle = drive_.WriteAside("idle.trace", PlayTrace({{2, 0}}));
    for (const auto& play : {seized, idle}) {
      Program recorder(
          Options(VELTRANO_RECORD_BINARY,
                  {"--append", "--port", "play:" + play.string(), recording.string()}));
      const std::string events = play == seized ? "events 2 " : "events 1 ";
      ASSERT_TRUE(recorder.WaitForText(events)) << recorder.Screen();
      recorder.Signal(play == seized ? stop_signal : SIGTERM);
      recorder.WaitExit();
    }
    const auto out = drive_.base() / "out.jsonl";
    Program analyzer(Options(VELTRANO_ANALYZE_BINARY, {"--system", "1", "--format", "jsonl", "-o",
                                                       out.string(), recording.string()}));
    ASSERT_EQ(analyzer.WaitExit(), 0) << analyzer.Screen();
    const std::string text = ReadBytes(out).value_or("");
    EXPECT_NE(text.find(R"("kind":"gap")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"({"type":"call","number":1,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("open":true)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("cleared_by":null)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("calls":1,)"), std::string::npos) << text;
  }
}

// "-" as the recorder's output is standard output: a pipe into the analysis (as over ssh), and a
// pipe whose reader has gone is a failure to write, told in one line (at the header already: an
// output that cannot be used, exit status 2).
TEST_F(FollowE2eTest, TheRecorderWritesStandardOutputForDash) {
  const auto play = drive_.WriteAside(
      "call.trace", PlayTrace({{2, 300}, {10, 150}, {11, 200}, {9, 500}, {1, 200}, {2, 0}}));
  const std::string command = "timeout -s TERM 3 " + std::string(VELTRANO_RECORD_BINARY) +
                              " --port play:" + play.string() + " - | " + VELTRANO_ANALYZE_BINARY +
                              " --system 1 --format jsonl - 2>&1";
  FILE* run = ::popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, run)) > 0;) {
    out.append(buffer, got);
  }
  EXPECT_EQ(::pclose(run), 0) << out;
  EXPECT_NE(out.find(R"({"type":"call","number":1,)"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("answered":true)"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("anomalies":0,)"), std::string::npos) << out;

  RunOptions closed = Options(VELTRANO_RECORD_BINARY, {"--port", "play:" + play.string(), "-"});
  closed.stdout_closed_pipe = true;
  closed.stderr_file = drive_.base() / "errors.txt";
  Program recorder(closed);
  EXPECT_EQ(recorder.WaitExit(), 2);
  EXPECT_EQ(ReadBytes(drive_.base() / "errors.txt").value_or(""),
            "veltrano-record: -: cannot write the recording: Broken pipe\n");
}

}  // namespace
}  // namespace veltrano::e2e
