// SPDX-License-Identifier: GPL-3.0-or-later
// The interpretation of designed line courses under each system: the calls with their digits,
// metering, clearing and timing, the line events, and the findings, one table.
#include "engine/call_analysis.h"

#include <gtest/gtest.h>

#include <ostream>

#include "engine/analysis_fixture.h"
#include "engine/designed_courses.h"
#include "sources/trace_sources.h"

namespace veltrano::analysis {
namespace {

using testing::Analyse;
using testing::Course;
using testing::CourseCase;
using testing::Dialling;
using testing::ExpectedCall;
using testing::kCases;
using testing::kR2Answered;
using testing::kTwoBitSeized;
using testing::Metered;
using FK = FindingKind;

class CourseTest : public ::testing::TestWithParam<CourseCase> {};

TEST_P(CourseTest, GivesTheCallsAndFindings) {
  const CourseCase& c = GetParam();
  Limits limits;
  for (const std::string& setting : c.limits) limits.Apply(setting);
  const testing::KeptAnalysis kept = Analyse(c.system, c.course, limits);
  ASSERT_EQ(kept.calls.size(), c.calls.size());
  for (std::size_t i = 0; i < c.calls.size(); ++i) {
    const Call& call = kept.calls[i];
    const ExpectedCall& expected = c.calls[i];
    SCOPED_TRACE("call " + std::to_string(i + 1));
    EXPECT_EQ(call.number, static_cast<int>(i) + 1);
    EXPECT_EQ(call.answer.has_value(), expected.answered);
    EXPECT_EQ(call.DialledNumber(), expected.digits);
    EXPECT_EQ(static_cast<int>(call.metering.size()), expected.metering);
    EXPECT_EQ(call.cleared_by.value_or(0), expected.cleared_by);
    EXPECT_EQ(call.seizure_ack.value_or(-1000) / 1000, expected.seizure_ack_ms);
    EXPECT_EQ(call.open, expected.open);
    EXPECT_EQ(call.busy, expected.busy);
    if (expected.duration_ms >= 0) {
      EXPECT_EQ(call.Duration(), expected.duration_ms * 1000LL);
    }
    if (expected.release_guard_ms >= 0) {
      EXPECT_EQ(call.release_guard.value_or(-1), expected.release_guard_ms * 1000LL);
    }
  }
  std::vector<FK> kinds;
  for (const Finding& finding : kept.findings) kinds.push_back(finding.kind);
  EXPECT_EQ(kinds, c.findings);
  EXPECT_EQ(kept.summary.blockings, c.blockings);
  EXPECT_EQ(kept.summary.calls, static_cast<int>(c.calls.size()));
  EXPECT_EQ(kept.summary.changes, static_cast<int>(c.course.size()));
  EXPECT_EQ(kept.summary.FindingCount(), static_cast<int>(c.findings.size()));
}

INSTANTIATE_TEST_SUITE_P(Designed, CourseTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CallAnalysis, R2CallPhasesCoverTheCallWithTheirDurations) {
  const auto kept = Analyse(1, kR2Answered + Metered(1) + Course{{11, 300}, {3, 200}, {2, 0}});
  ASSERT_EQ(kept.calls.size(), 1u);
  std::vector<std::pair<Phase, std::int64_t>> phases;
  for (const PhaseSpan& span : kept.calls[0].phases) {
    phases.push_back({span.phase, (span.end - span.start) / 1000});
  }
  const std::vector<std::pair<Phase, std::int64_t>> expected = {
      {Phase::kSeizure, 150},     {Phase::kSeizureAck, 2000}, {Phase::kAnswer, 5000},
      {Phase::kMetering, 150},    {Phase::kAnswer, 2000},     {Phase::kClearBack, 300},
      {Phase::kClearForward, 200}};
  EXPECT_EQ(phases, expected);
  EXPECT_EQ(kept.calls[0].ConversationTime(), (5000 + 150 + 2000) * 1000);
  EXPECT_EQ(*kept.calls[0].answer - kept.calls[0].start, 2150 * 1000);
  // Every change of the call carries its number; the idle line before and after it none.
  EXPECT_FALSE(kept.changes.front().call.has_value());
  EXPECT_EQ(kept.changes[1].call, 1);
  EXPECT_EQ(kept.changes.back().call, 1);  // the release guard ends the call
  EXPECT_EQ(kept.changes.back().phase, Phase::kIdle);
}

TEST(CallAnalysis, ARuleThatKeepsThePhaseContinuesItsSpan) {
  // TCL: B answers while ringing is sent (11), the ringing stops (3): one answer, 3 s long.
  const auto kept = Analyse(
      3, kTwoBitSeized + Dialling("1") +
             Course{{2, 200}, {10, 1000}, {11, 1000}, {3, 2000}, {7, 100}, {4, 100}, {5, 0}});
  ASSERT_EQ(kept.calls.size(), 1u);
  std::vector<std::pair<Phase, std::int64_t>> phases;
  for (const PhaseSpan& span : kept.calls[0].phases) {
    if (span.phase != Phase::kPulse && span.phase != Phase::kDialling) {
      phases.push_back({span.phase, (span.end - span.start) / 1000});
    }
  }
  const std::vector<std::pair<Phase, std::int64_t>> expected = {
      {Phase::kSeizure, 100},  {Phase::kSeizureAck, 500}, {Phase::kBFree, 200},
      {Phase::kRinging, 1000}, {Phase::kAnswer, 3000},    {Phase::kClearForward, 200}};
  EXPECT_EQ(phases, expected);
  EXPECT_EQ(kept.calls[0].release_guard, 200'000);
}

TEST(CallAnalysis, DigitPulsesKeepTheirBreaks) {
  const auto kept = Analyse(2, kTwoBitSeized + Dialling("21", 62, 38) + Course{{7, 100}, {5, 0}});
  ASSERT_EQ(kept.calls.size(), 1u);
  const std::vector<Digit>& digits = kept.calls[0].digits;
  ASSERT_EQ(digits.size(), 2u);
  ASSERT_EQ(digits[0].pulses.size(), 2u);
  EXPECT_EQ(digits[0].pulses[0].end - digits[0].pulses[0].start, 62'000);
  EXPECT_EQ(digits[0].pulses[1].start - digits[0].pulses[0].end, 38'000);
  EXPECT_EQ(digits[1].value, '1');
}

TEST(CallAnalysis, LimitsDecideWhatIsAGlitchAndWhatIsOnTime) {
  // The 5 ms metering pulse is a glitch by default and a pulse with a glitch limit of 2 ms.
  const Course course = kR2Answered + Course{{8, 5}, {9, 1000}, {1, 100}, {2, 0}};
  Limits limits;
  limits.Apply("glitch=2ms");
  EXPECT_EQ(Analyse(1, course, limits).calls[0].metering.size(), 1u);
  // A 1.5 s acknowledgement is late by default, on time for a satellite circuit.
  const Course slow = {{2, 100}, {10, 1500}, {11, 1000}, {3, 100}, {2, 0}};
  EXPECT_EQ(Analyse(1, slow).summary.findings[static_cast<int>(FK::kTiming)], 1);
  limits.Apply("seizure-ack=2s");
  EXPECT_EQ(Analyse(1, slow, limits).summary.FindingCount(), 0);
  // Digits separated by less than the inter-digit limit run together.
  limits.Apply("inter-digit=500");
  EXPECT_EQ(Analyse(2, kTwoBitSeized + Dialling("21") + Course{{7, 100}, {5, 0}}, limits)
                .calls[0]
                .DialledNumber(),
            "3");
}

TEST(CallAnalysis, NumbersCallsOnFromTheFirstNumberGiven) {
  testing::KeptAnalysis kept;
  CallAnalysis analysis(1, Limits(), kept, 7);
  for (const Change& change : testing::Changes({{2, 100}, {10, 100}, {2, 0}})) {
    analysis.Feed(change);
  }
  analysis.Finish();
  ASSERT_EQ(kept.calls.size(), 1u);
  EXPECT_EQ(kept.calls[0].number, 7);
  EXPECT_EQ(analysis.last_call(), 7);
}

TEST(CallAnalysis, SettledChangeIsInterpretedBeforeTheNextArrives) {
  testing::KeptAnalysis kept;
  CallAnalysis analysis(1, Limits(), kept);
  const std::vector<Change> changes =
      testing::Changes({{2, 100}, {10, 100}, {11, 100}, {3, 100}, {2, 0}});
  for (const Change& change : changes) analysis.Feed(change);
  EXPECT_TRUE(kept.calls.empty());  // the idle line is awaiting its duration
  analysis.Settle();
  EXPECT_EQ(kept.calls.size(), 1u);
  EXPECT_EQ(analysis.Finish().calls, 1);
}

// A recorder stopped during a seizure and started again: no call is closed, cleared or counted
// across the gap. The call ends open where the recording stops, the start is a gap finding from
// the stop, and the line is unknown until it is idle (a start with no stop told before it counts
// from the last change); no wait runs out while nothing is watched.
TEST(CallAnalysis, AGapInTheRecordingClosesNoCallAndIsAFinding) {
  std::vector<Change> changes = testing::Changes({{2, 1000}, {10, 500}});
  const std::int64_t seized = changes[1].time;
  const auto mark = [](WatchMark kind, std::int64_t time) {
    Change change;
    change.time = time;
    change.mark = kind;
    return change;
  };
  const auto code = [](LineCode c, std::int64_t time) {
    Change change;
    change.time = time;
    change.code = c;
    return change;
  };
  for (const bool stop_told : {true, false}) {
    SCOPED_TRACE(stop_told ? "a clean stop" : "no stop told");
    std::vector<Change> course = changes;
    if (stop_told) course.push_back(mark(WatchMark::kStop, seized + 500'000));
    course.push_back(mark(WatchMark::kStart, seized + 20'000'000));
    // The line after the restart: in a call's answer (not idle), then idle, then a new call.
    for (const auto& [c, after_ms] : std::vector<std::pair<LineCode, int>>{{9, 20'100},
                                                                           {1, 21'000},
                                                                           {2, 21'200},
                                                                           {10, 22'000},
                                                                           {11, 22'100},
                                                                           {3, 22'300},
                                                                           {2, 22'400}}) {
      course.push_back(code(c, seized + after_ms * 1000LL));
    }
    testing::KeptAnalysis kept;
    CallAnalysis analysis(1, Limits(), kept);
    for (const Change& change : course) analysis.Feed(change);
    kept.summary = analysis.Finish();
    ASSERT_EQ(kept.calls.size(), 2u);
    EXPECT_TRUE(kept.calls[0].open);
    EXPECT_FALSE(kept.calls[0].cleared_by.has_value());
    EXPECT_FALSE(kept.calls[0].clear_forward.has_value());
    EXPECT_FALSE(kept.calls[1].open);
    EXPECT_EQ(kept.calls[1].start, seized + 22'000'000);
    std::vector<FK> kinds;
    for (const Finding& finding : kept.findings) kinds.push_back(finding.kind);
    EXPECT_EQ(kinds, (std::vector<FK>{FK::kOpenCall, FK::kGap}));
    const std::int64_t stopped = stop_told ? seized + 500'000 : seized;
    EXPECT_EQ(kept.findings[1].time, stopped);
    EXPECT_NE(kept.findings[1].text.find("stopped for " +
                                         FormatMilliseconds(seized + 20'000'000 - stopped)),
              std::string::npos)
        << kept.findings[1].text;
    // The line after the gap: unknown until idle, the rest of a call not taken for one.
    EXPECT_EQ(kept.changes[2].phase, Phase::kUnknown);
    EXPECT_EQ(kept.changes[3].phase, Phase::kUnknown);
    EXPECT_EQ(kept.changes[4].phase, Phase::kIdle);
    EXPECT_EQ(kept.summary.changes, 9);
  }
}

// The built-in demo is the first thing a user analyses: under the default limits a recording of
// it raises nothing, though its times are real and each state may come some milliseconds early
// or late on a loaded machine.
TEST(CallAnalysis, TheDemoCallRaisesNothingUnderTheDefaultLimits) {
  for (const int jitter_ms : {0, -10, 10}) {
    SCOPED_TRACE("every state " + std::to_string(jitter_ms) + " ms longer");
    Course course;
    for (int round = 0; round < 3; ++round) {
      for (const DemoStep& step : DemoSource::Call()) {
        course.push_back({static_cast<LineCode>(step.line_code),
                          static_cast<int>(step.duration.count()) + jitter_ms});
      }
    }
    const auto kept = Analyse(1, course);
    EXPECT_EQ(kept.summary.calls, 3);
    EXPECT_EQ(kept.summary.answered, 3);
    EXPECT_EQ(kept.summary.metering_pulses, 9);
    EXPECT_EQ(kept.summary.FindingCount(), 0);
  }
}

}  // namespace
}  // namespace veltrano::analysis

namespace veltrano::analysis {
namespace {

// A change is made of an observation: line bits give its code by their a and b bits alone (c
// and d are carried, so that a span's channel reads as a two-wire line does), a mark its mark.
TEST(ChangeOfObservation, TheCodeOfTheABitsAndTheMark) {
  const Observation seized = Observation::OfLine(5'000, {0x3, 0xB, kCasAll, 0}, 4);
  const Change change(seized, 700, 9);
  EXPECT_EQ(change.time, 5'000);
  EXPECT_EQ(change.interval, 700);
  EXPECT_EQ(change.line, 9);
  EXPECT_EQ(change.code, 10);  // forward 0-0, backward 1-0: the seizure
  EXPECT_EQ(change.mark, WatchMark::kNone);
  EXPECT_EQ(change.observed, seized);
  EXPECT_EQ(Change(Observation::OfLine(0, {0x0, 0x8, kCasAll, 0}), 0, 1).code, 10);
  for (const auto& [kind, mark] : {std::pair{MarkKind::kStop, WatchMark::kStop},
                                   std::pair{MarkKind::kStart, WatchMark::kStart}}) {
    const Change watch(Observation::OfMark(8'000, kind), 0, 3);
    EXPECT_EQ(watch.mark, mark);
    EXPECT_EQ(watch.time, 8'000);
  }
}

}  // namespace
}  // namespace veltrano::analysis
