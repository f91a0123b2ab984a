// SPDX-License-Identifier: GPL-3.0-or-later
// Designed line courses for the analysis tests: a course is a list of steps, each a LineCode and
// how long it stands, turned into the changes an input would give.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/call_analysis.h"

namespace veltrano::analysis::testing {

struct Step {
  LineCode code;
  int ms;  // how long the code stands (the last step's is the end of the input)
};

using Course = std::vector<Step>;

inline Course operator+(Course a, const Course& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The decadic trains of a number under CL/OCL and TCL, starting from code 3 (seizure
// acknowledged): each pulse a break (11) of break_ms and a make (3) of make_ms, the digits
// separated by pause_ms of make. The last make lasts pause_ms.
inline Course Dialling(const std::string& number, int break_ms = 60, int make_ms = 40,
                       int pause_ms = 400) {
  Course course;
  for (char digit : number) {
    const int pulses = digit == '0' ? 10 : digit - '0';
    for (int p = 0; p < pulses; ++p) {
      course.push_back({11, break_ms});
      course.push_back({3, p + 1 == pulses ? pause_ms : make_ms});
    }
  }
  return course;
}

// The changes of a course from start_ms on the first day.
inline std::vector<Change> Changes(const Course& course, std::int64_t start_ms = 36'000'000) {
  std::vector<Change> changes;
  std::int64_t time = start_ms * 1000;
  int line = 1;
  std::int64_t previous = time;
  for (const Step& step : course) {
    changes.emplace_back(Observation::OfLine(time, LineBitsOfCode(step.code)), time - previous,
                         line++);
    previous = time;
    time += static_cast<std::int64_t>(step.ms) * 1000;
  }
  return changes;
}

// Everything an analysis hands on, kept.
class KeptAnalysis : public AnalysisSink {
 public:
  struct KeptChange {
    Change change;
    Phase phase;
    std::optional<int> call;
    bool glitch;
    std::vector<FindingKind> findings;
  };
  void OnChange(const InterpretedChange& change) override {
    KeptChange kept{change.change, change.phase, change.call, change.glitch, {}};
    for (const Finding& finding : change.findings) kept.findings.push_back(finding.kind);
    changes.push_back(kept);
  }
  void OnFinding(const Finding& finding) override { findings.push_back(finding); }
  void OnLineEvent(const LineEvent& event) override { events.push_back(event); }
  void OnCall(const Call& call) override { calls.push_back(call); }
  void OnSummary(const Summary& kept) override { summary = kept; }

  std::vector<KeptChange> changes;
  std::vector<Finding> findings;
  std::vector<LineEvent> events;
  std::vector<Call> calls;
  Summary summary;
};

// Analyses the course under the system with the limits.
inline KeptAnalysis Analyse(SignallingType system, const Course& course,
                            const Limits& limits = Limits()) {
  KeptAnalysis kept;
  CallAnalysis analysis(system, limits, kept);
  for (const Change& change : Changes(course)) analysis.Feed(change);
  kept.summary = analysis.Finish();
  return kept;
}

}  // namespace veltrano::analysis::testing
