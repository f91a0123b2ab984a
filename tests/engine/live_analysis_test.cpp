// SPDX-License-Identifier: GPL-3.0-or-later
// The live analysis against the analysis of the finished input: the same courses fed whole, and
// fed as a writer writes them while the clock runs between the changes (a clock that looks every
// millisecond, and one that looks seldom), give the same stream of changes, findings and calls,
// in the same order. Random courses of the three systems, with glitches, bounces and overdue
// waits, and the two courses that the wait for data used to misread.
#include "engine/live_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/analysis_fixture.h"

namespace veltrano::analysis {
namespace {

using testing::Changes;
using testing::Course;
using testing::Dialling;

// Every callback of the analysis as one line of text, in the order it came.
class Transcript : public AnalysisSink {
 public:
  void OnChange(const InterpretedChange& c) override {
    std::string line = "change " + std::to_string(c.change.time) + " " +
                       std::to_string(c.change.code) + " " + std::string(PhaseName(c.phase)) +
                       (c.glitch ? " glitch" : "") + " call " + std::to_string(c.call.value_or(0));
    for (const Finding& finding : c.findings) line += " [" + finding.text + "]";
    lines.push_back(line);
  }
  void OnFinding(const Finding& f) override {
    lines.push_back("finding " + std::to_string(f.time) + " " +
                    std::string(FindingKindName(f.kind)) + " " + f.text);
  }
  void OnLineEvent(const LineEvent& e) override {
    lines.push_back("event " + std::string(LineEventName(e.kind)) + " " + std::to_string(e.time));
  }
  void OnCall(const Call& call) override {
    lines.push_back("call " + std::to_string(call.number) + " digits " + call.DialledNumber() +
                    " metering " + std::to_string(call.metering.size()) + " answered " +
                    std::to_string(call.answer.has_value()) + " findings " +
                    std::to_string(call.findings.size()) + " end " + std::to_string(call.end));
  }
  void OnSummary(const Summary&) override {}

  std::vector<std::string> lines;
};

Limits AllLimitsOn() {
  Limits limits;
  limits.Apply("blocking=3s");
  limits.Apply("answer=4s");
  return limits;
}

std::vector<std::string> Finished(SignallingType system, const std::vector<Change>& changes,
                                  const Limits& limits) {
  Transcript transcript;
  CallAnalysis analysis(system, limits, transcript);
  for (const Change& change : changes) analysis.Feed(change);
  analysis.Finish();
  return transcript.lines;
}

// As a writer writes the changes, each `delay_us` after its time, while the follower looks at
// the file every `look_us` of the steady clock (which stands at the line's time).
std::vector<std::string> Followed(SignallingType system, const std::vector<Change>& changes,
                                  const Limits& limits, std::int64_t delay_us,
                                  std::int64_t look_us) {
  Transcript transcript;
  CallAnalysis analysis(system, limits, transcript);
  LiveAnalysis live(analysis, delay_us);
  std::size_t next = 0;
  // The follower stops once it has read the last line (nothing after it tells the time).
  const std::int64_t end = changes.back().time + delay_us + look_us;
  for (std::int64_t now = changes.front().time; now <= end; now += look_us) {
    bool fed = false;
    while (next < changes.size() && changes[next].time + delay_us <= now) {
      live.Feed(changes[next++]);
      fed = true;
    }
    if (!fed) live.Wait(now);
  }
  analysis.Finish();
  return transcript.lines;
}

void ExpectLiveEqualsFinished(SignallingType system, const Course& course, const Limits& limits) {
  const std::vector<Change> changes = Changes(course);
  const std::vector<std::string> finished = Finished(system, changes, limits);
  for (const auto& [delay_us, look_us] : {std::pair<std::int64_t, std::int64_t>{0, 1'000},
                                          {3'000, 1'000},
                                          {0, 250'000},
                                          {40'000, 7'000}}) {
    SCOPED_TRACE("delay " + std::to_string(delay_us) + " us, looking every " +
                 std::to_string(look_us) + " us");
    const std::vector<std::string> followed = Followed(system, changes, limits, delay_us, look_us);
    const auto [live_at, finished_at] =
        std::mismatch(followed.begin(), followed.end(), finished.begin(), finished.end());
    EXPECT_TRUE(live_at == followed.end() && finished_at == finished.end())
        << "live:     " << (live_at == followed.end() ? "(end)" : *live_at) << "\n"
        << "finished: " << (finished_at == finished.end() ? "(end)" : *finished_at);
  }
}

TEST(LiveAnalysis, AShortMeteringGlitchDuringTheAnswerIsNoPulse) {
  // R2: an 8 ms code 8 in the conversation; the finished file has no pulse and one glitch.
  const Course course = {{2, 1000}, {10, 150}, {11, 2000}, {9, 3000}, {8, 8},
                         {9, 2000}, {11, 300}, {3, 200},   {2, 1000}};
  ExpectLiveEqualsFinished(1, course, Limits());
  Transcript finished;
  CallAnalysis analysis(1, Limits(), finished);
  LiveAnalysis live(analysis, 0);
  const std::vector<Change> changes = Changes(course);
  // The glitch's first edge is the file's last line for all of its 8 ms: the follower waits.
  for (std::size_t i = 0; i <= 4; ++i) live.Feed(changes[i]);
  for (std::int64_t now = changes[4].time; now < changes[5].time; now += 1'000) live.Wait(now);
  for (std::size_t i = 5; i < changes.size(); ++i) live.Feed(changes[i]);
  analysis.Finish();
  ASSERT_FALSE(finished.lines.empty());
  EXPECT_NE(std::find(finished.lines.begin(), finished.lines.end(),
                      "call 1 digits  metering 0 answered 1 findings 1 end " +
                          std::to_string(changes[8].time)),
            finished.lines.end())
      << ::testing::PrintToString(finished.lines);
}

TEST(LiveAnalysis, AShortBreakBetweenTwoDigitsIsNoPulse) {
  // CL/OCL: "21" with an 8 ms state of code 11 in the pause between the digits.
  const Course course = Course{{5, 1000}, {1, 100}, {3, 500}} + Dialling("2", 60, 40, 200) +
                        Course{{11, 8}, {3, 200}} + Dialling("1") +
                        Course{{2, 2000}, {6, 100}, {5, 1000}};
  ExpectLiveEqualsFinished(2, course, Limits());
  const std::vector<std::string> finished = Finished(2, Changes(course), Limits());
  EXPECT_NE(
      std::find_if(finished.begin(), finished.end(),
                   [](const std::string& line) { return line.starts_with("call 1 digits 21 "); }),
      finished.end());
}

// A random course: the system's own codes and undefined ones, most states long enough to be
// signals, some of a few milliseconds (glitches, and bounces of several in a row), some long
// enough for a wait to run out.
Course RandomCourse(std::mt19937& random, SignallingType system) {
  static constexpr LineCode kR2Codes[] = {2, 10, 11, 9, 8, 9, 11, 3, 1, 2, 3, 12};
  static constexpr LineCode kTwoBitCodes[] = {5, 1, 3, 11, 3, 11, 3, 2, 10, 11,
                                              3, 0, 8, 4,  6, 7,  5, 2, 3,  13};
  const std::span<const LineCode> codes =
      system == 1 ? std::span<const LineCode>(kR2Codes) : std::span<const LineCode>(kTwoBitCodes);
  std::uniform_int_distribution<std::size_t> pick(0, codes.size() - 1);
  std::uniform_int_distribution<int> kind(0, 9);
  Course course = {{IdleCode(system), 500}};
  for (int step = 0; step < 400; ++step) {
    LineCode code = codes[pick(random)];
    // Mostly the next code of a call's course, so that calls come about.
    if (kind(random) < 6) code = codes[(step % codes.size())];
    const int k = kind(random);
    const int ms = k < 2   ? std::uniform_int_distribution<int>(1, 14)(random)  // a glitch
                   : k < 3 ? std::uniform_int_distribution<int>(15, 16)(random)
                   : k < 9 ? std::uniform_int_distribution<int>(17, 900)(random)
                           : std::uniform_int_distribution<int>(1000, 6000)(random);
    course.push_back({code, ms});
  }
  return course;
}

TEST(LiveAnalysis, RandomCoursesGiveWhatTheFinishedInputGives) {
  std::mt19937 random(20261225);
  for (SignallingType system = 1; system <= 3; ++system) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE("system " + std::to_string(system) + " round " + std::to_string(round));
      const Course course = RandomCourse(random, system);
      ExpectLiveEqualsFinished(system, course, AllLimitsOn());
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(LiveAnalysis, AWaitIsAFindingWhenItsLimitPassesNotWhenTheCallEnds) {
  // R2: a seizure that is never acknowledged; the line goes idle 10 s later.
  const std::vector<Change> changes = Changes({{2, 1000}, {10, 10000}, {2, 1000}});
  Transcript transcript;
  CallAnalysis analysis(1, Limits(), transcript);
  LiveAnalysis live(analysis, 0);
  live.Feed(changes[0]);
  live.Feed(changes[1]);
  const std::int64_t seized = changes[1].time;
  live.Wait(0);          // the wait begins: the steady clock stands at the seizure's time
  live.Wait(1'000'000);  // exactly the limit: not yet overdue
  EXPECT_TRUE(transcript.lines.back().starts_with("change ")) << transcript.lines.back();
  live.Wait(1'000'001);
  EXPECT_EQ(transcript.lines.back(),
            "finding " + std::to_string(seized + 1'000'000) +
                " timing the seizure was not acknowledged within the seizure-ack limit of 1000 ms");
  live.Feed(changes[2]);
  analysis.Finish();
  EXPECT_EQ(transcript.lines, Finished(1, changes, Limits()));
}

}  // namespace
}  // namespace veltrano::analysis
