// SPDX-License-Identifier: GPL-3.0-or-later
// The designed line courses of the analysis tests, with the calls and findings each must give:
// the table the call analysis is checked against, and the sigrok decoder against the analysis.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine/analysis_fixture.h"
#include "engine/call_analysis.h"

namespace veltrano::analysis::testing {

using FK = FindingKind;

// One call as a row of the table states it, compared field by field with the Call at the same
// index. Rows fill it by position, so a new field belongs at the end with a default, or the
// existing rows shift their meaning. Times are in milliseconds while the analysis counts
// microseconds, so the test converts by 1000.
struct ExpectedCall {
  // Tells whether the call holds an answer time at all. A later clear does not undo it:
  // R2ReanswerAfterClearBack stays answered through its clear-back.
  bool answered;
  // Compared with DialledNumber(), empty when nothing was dialled. A train that fits no digit
  // reads "?": in ClOclElevenPulsesIsNoDigit the ten pulses of "0" end in a make of 40 ms instead
  // of 400, so the next break joins them as an eleventh.
  std::string digits;
  // Counts the pulses that lasted long enough to be real: the 5 ms code 8 in
  // R2GlitchInConversationIsNoMeteringPulse leaves this at 0 and gives a glitch finding instead.
  int metering;
  // The side that cleared first, 'A' or 'B', not the one that ended the call. In
  // R2ReanswerAfterClearBack B clears (11), answers again (9) and A then clears forward (1), yet
  // 'B' stands. Calls left open have 0.
  char cleared_by;     // 0: nobody
  // How long the seizure stood before its acknowledgement: 150 for the {10, 150} step of
  // kR2Answered. The test turns a missing value into -1, so -1 here is really compared. A B that
  // goes straight to busy, as in ClOclBusyAtTheSeizureThenIdleAtOnce, gives no acknowledgement.
  int seizure_ack_ms;  // -1: none
  // Set when the course runs out before the line is idle again; such rows also expect a kOpenCall
  // finding.
  bool open = false;
  // Once seen, busy stays with the call: TclTollCallBusyForcedReleaseRingingAnswer expects both
  // busy and answered.
  bool busy = false;
  // Runs from the seizure to the idle line, release guard included: R2ClearedByB gives 150 + 2000
  // + 5000 + 300 + 200 = 7650.
  int duration_ms = -1;       // -1: not checked
  // Runs from the clear-forward to idle, over several codes if need be: code 6 for 100 ms and code
  // 4 for 150 ms make 250. The test skips the comparison for a negative value.
  int release_guard_ms = -1;  // -1: none
};

// One row: a course, the system and limits to read it under, and all that must come out. Filled by
// position like ExpectedCall, so a row that sets limits has to write its blockings too, even when
// they are 0.
struct CourseCase {
  // Becomes part of the GoogleTest test name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // 1 is R2, 2 is CL/OCL, 3 is TCL. The same code means different things under each: 3 from idle
  // blocks an R2 line, but acknowledges a seizure in the other two.
  SignallingType system;
  Course course;
  // The number of calls must match exactly, so an empty list asserts that the course gives none.
  std::vector<ExpectedCall> calls;
  // Compared as a whole list, in the order raised and with repeats. An empty list therefore
  // asserts that nothing was found.
  std::vector<FK> findings;
  // Counts the blocked spells of an idle line, whatever their length.
  // R2LongBlockingWithABlockingLimit expects 2 of them, but one timing finding, since only the 5 s
  // spell passes its 3 s limit.
  int blockings = 0;
  std::vector<std::string> limits = {};  // NAME=VALUE settings besides the defaults
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CourseCase; without it a failure would print the row's raw bytes.
inline void PrintTo(const CourseCase& c, std::ostream* os) { *os << c.name; }

// R2: idle, seizure, acknowledgement, answer.
inline const Course kR2Answered = {{2, 1000}, {10, 150}, {11, 2000}, {9, 5000}};

// Each pulse is code 8 for 150 ms, then a return to the answer (9) for 2 s, so the result goes
// after a course that ends in 9 and leaves the call answered. Metered(2) gives 8, 9, 8, 9 and
// lasts 4300 ms; Metered(0) is empty.
inline Course Metered(int pulses) {
  Course course;
  for (int p = 0; p < pulses; ++p) course = course + Course{{8, 150}, {9, 2000}};
  return course;
}

// CL/OCL and TCL: idle, seizure, acknowledgement.
inline const Course kTwoBitSeized = {{5, 1000}, {1, 100}, {3, 500}};

// The rows copy the shared courses when the program starts, so those must stay defined above the
// table to be filled first. Every step is fed as one change and counted in the summary, even where
// joined courses repeat a code: Dialling ends in code 3 and ClOclUnansweredWithAnAnswerLimit goes
// on with another 3. The last step marks only when its code arrives; its length reaches no change,
// hence the 0.
inline const CourseCase kCases[] = {
    {"R2ClearedByB",
     1,
     kR2Answered + Course{{11, 300}, {3, 200}, {2, 0}},
     {{true, "", 0, 'B', 150, false, false, 7650, 200}},
     {}},
    {"R2ClearedByA",
     1,
     kR2Answered + Course{{1, 250}, {2, 0}},
     {{true, "", 0, 'A', 150, false, false, 7400, 250}},
     {}},
    {"R2Unanswered",
     1,
     {{2, 1000}, {10, 120}, {11, 4000}, {3, 200}, {2, 0}},
     {{false, "", 0, 'A', 120, false, false, 4320, 200}},
     {}},
    {"R2BlockedLine", 1, {{2, 1000}, {3, 5000}, {2, 0}}, {}, {}, 1},
    {"R2MeteredFivePulses",
     1,
     kR2Answered + Metered(5) + Course{{11, 300}, {3, 200}, {2, 0}},
     {{true, "", 5, 'B', 150}},
     {}},
    {"R2ReanswerAfterClearBack",
     1,
     kR2Answered + Course{{11, 300}, {9, 1000}, {1, 100}, {2, 0}},
     {{true, "", 0, 'B', 150}},
     {}},
    {"R2GlitchInConversationIsNoMeteringPulse",
     1,
     kR2Answered + Course{{8, 5}, {9, 1000}, {11, 300}, {3, 200}, {2, 0}},
     {{true, "", 0, 'B', 150}},
     {FK::kGlitch}},
    {"R2UndefinedCodes",
     1,
     {{2, 100}, {12, 100}, {2, 100}, {13, 100}, {2, 100}, {14, 100}, {2, 100}, {15, 100}, {2, 0}},
     {},
     {FK::kUndefinedCode, FK::kUndefinedCode, FK::kUndefinedCode, FK::kUndefinedCode}},
    {"R2UndefinedCodeInsideCallKeepsThePhase",
     1,
     kR2Answered + Course{{0, 100}, {9, 100}, {11, 300}, {3, 200}, {2, 0}},
     {{true, "", 0, 'B', 150}},
     {FK::kUndefinedCode}},
    {"R2AnswerBeforeSeizure",
     1,
     {{2, 100}, {9, 100}, {11, 100}, {2, 100}, {10, 100}, {11, 100}, {3, 100}, {2, 0}},
     {{false, "", 0, 'A', 100}},
     {FK::kUnexpectedTransition}},
    {"R2OpenCallAtTheEnd",
     1,
     kR2Answered + Metered(2),
     {{true, "", 2, 0, 150, true}},
     {FK::kOpenCall}},
    {"R2SlowAcknowledgementAndReleaseGuard",
     1,
     {{2, 100}, {10, 1500}, {11, 1000}, {3, 2500}, {2, 0}},
     {{false, "", 0, 'A', 1500, false, false, 5000, 2500}},
     {FK::kTiming, FK::kTiming}},
    {"R2LongMeteringPulse",
     1,
     kR2Answered + Course{{8, 800}, {9, 100}, {1, 100}, {2, 0}},
     {{true, "", 1, 'A', 150}},
     {FK::kTiming}},
    {"R2StartsInsideACall",
     1,
     {{9, 1000}, {11, 100}, {3, 100}, {2, 100}, {10, 100}, {11, 100}, {9, 100}, {1, 100}, {2, 0}},
     {{true, "", 0, 'A', 100}},
     {}},
    {"ClOclNumbersWithZeroAndOnePulse",
     2,
     kTwoBitSeized + Dialling("4015") + Course{{2, 3000}, {0, 200}, {4, 100}, {5, 500}} +
         kTwoBitSeized + Dialling("1") + Course{{2, 3000}, {10, 200}, {8, 100}, {4, 100}, {5, 0}},
     {{true, "4015", 0, 'B', 100}, {true, "1", 0, 'A', 100}},
     {}},
    {"ClOclBusy",
     2,
     kTwoBitSeized + Dialling("7") + Course{{0, 2000}, {4, 100}, {5, 0}},
     {{false, "7", 0, 'A', 100, false, true}},
     {}},
    {"ClOclClearForwardDuringDialling",
     2,
     kTwoBitSeized + Dialling("12") + Course{{7, 100}, {5, 0}},
     {{false, "12", 0, 'A', 100, false, false, -1, 100}},
     {}},
    {"ClOclBlocking", 2, {{5, 100}, {7, 3000}, {5, 0}}, {}, {}, 1},
    {"ClOclUndefinedCodes",
     2,
     {{5, 100},
      {12, 100},
      {5, 100},
      {13, 100},
      {5, 100},
      {14, 100},
      {5, 100},
      {15, 100},
      {5, 100},
      {9, 100},
      {5, 0}},
     {},
     {FK::kUndefinedCode, FK::kUndefinedCode, FK::kUndefinedCode, FK::kUndefinedCode,
      FK::kUndefinedCode}},
    {"ClOclPulseTiming",
     2,
     kTwoBitSeized + Dialling("2", 150, 40) + Dialling("2", 60, 120) + Course{{2, 100}} +
         Course{{6, 100}, {5, 0}},
     {{true, "22", 0, 'A', 100}},
     {FK::kTiming, FK::kTiming, FK::kTiming}},  // two long breaks, one long make
    {"ClOclGlitchInsideABreak",
     2,
     kTwoBitSeized + Course{{11, 30}, {3, 5}, {11, 30}, {3, 400}} + Course{{7, 100}, {5, 0}},
     {{false, "1", 0, 'A', 100}},
     {FK::kGlitch}},
    {"ClOclElevenPulsesIsNoDigit",
     2,
     kTwoBitSeized + Dialling("0", 60, 40, 40) + Course{{11, 60}, {3, 400}} +
         Course{{7, 100}, {5, 0}},
     {{false, "?", 0, 'A', 100}},
     {FK::kTiming}},
    // Code 5 is CLEAR FORWARD as well as IDLE and RELEASE GUARD: from a clear or busy, A's
    // clear-forward and the release guard may come as one change.
    {"ClOclAClearThenClearForwardAndReleaseGuardAtOnce",
     2,
     kTwoBitSeized + Dialling("3") + Course{{2, 3000}, {10, 500}, {5, 0}},
     {{true, "3", 0, 'A', 100}},
     {}},
    {"ClOclBClearThenClearForwardAndReleaseGuardAtOnce",
     2,
     kTwoBitSeized + Dialling("3") + Course{{2, 3000}, {0, 500}, {5, 0}},
     {{true, "3", 0, 'B', 100}},
     {}},
    {"ClOclBusyAtTheSeizureThenIdleAtOnce",
     2,
     {{5, 1000}, {1, 100}, {0, 2000}, {5, 0}},
     {{false, "", 0, 'A', -1, false, true}},
     {}},
    {"ClOclBAnswersAgainAfterItsClear",
     2,
     kTwoBitSeized + Dialling("9") +
         Course{{2, 2000}, {0, 300}, {2, 2000}, {10, 200}, {8, 100}, {4, 100}, {5, 0}},
     {{true, "9", 0, 'B', 100}},
     {}},
    {"ClOclClearForwardThenBReleasesThroughCode4",
     2,
     kTwoBitSeized + Dialling("8") + Course{{2, 2000}, {6, 100}, {4, 150}, {5, 0}},
     {{true, "8", 0, 'A', 100, false, false, -1, 250}},
     {}},
    {"TclClearForwardWhileBIsRung",
     3,
     kTwoBitSeized + Dialling("4") + Course{{2, 200}, {10, 3000}, {6, 100}, {5, 0}},
     {{false, "4", 0, 'A', 100, false, false, -1, 100}},
     {}},
    {"TclBusyAtTheSeizureThenIdleAtOnce",
     3,
     {{5, 1000}, {1, 100}, {0, 2000}, {5, 0}},
     {{false, "", 0, 'A', -1, false, true}},
     {}},
    {"TclBAnswersAgainThenClearForwardAndIdleAtOnce",
     3,
     kTwoBitSeized + Dialling("6") +
         Course{{2, 200}, {3, 2000}, {2, 300}, {3, 1000}, {2, 300}, {5, 0}},
     {{true, "6", 0, 'B', 100}},
     {}},
    {"TclForcedReleaseThenClearForwardAndIdleAtOnce",
     3,
     kTwoBitSeized + Dialling("6") + Course{{2, 200}, {3, 2000}, {8, 300}, {5, 0}},
     {{true, "6", 0, 'A', 100}},
     {}},
    {"TclClearForwardThenBReleasesThroughCode4",
     3,
     kTwoBitSeized + Dialling("6") + Course{{2, 200}, {3, 2000}, {7, 100}, {4, 100}, {5, 0}},
     {{true, "6", 0, 'A', 100, false, false, -1, 200}},
     {}},
    {"TclClearedFromBusyAndIdleAtOnce",
     3,
     kTwoBitSeized + Dialling("2") + Course{{0, 2000}, {5, 0}},
     {{false, "2", 0, 'A', 100, false, true}},
     {}},
    {"TclRingingAnswerAndBClear",
     3,
     kTwoBitSeized + Dialling("2090") +
         Course{{2, 200},
                {10, 1000},
                {2, 500},
                {10, 300},
                {11, 4000},
                {3, 1000},
                {2, 300},
                {6, 100},
                {5, 0}},
     {{true, "2090", 0, 'B', 100}},
     {}},
    {"TclSecondNumberOnePulseThenForcedRelease",
     3,
     kTwoBitSeized + Dialling("31") + Course{{2, 200}, {3, 5000}, {8, 300}, {4, 100}, {5, 0}},
     {{true, "31", 0, 'A', 100}},
     {}},
    {"TclUndefinedCodes",
     3,
     {{5, 100}, {12, 100}, {5, 100}, {13, 100}, {5, 100}, {14, 100}, {5, 100}, {15, 100}, {5, 0}},
     {},
     {FK::kUndefinedCode, FK::kUndefinedCode, FK::kUndefinedCode, FK::kUndefinedCode}},
    // Waits that run out are findings when their limit passes, once each.
    {"R2SeizureNeverAcknowledged",
     1,
     {{2, 1000}, {10, 10000}, {2, 0}},
     {{false, "", 0, 'A', -1, false, false, 10000}},
     {FK::kTiming}},
    {"R2ClearForwardNeverFollowedByIdle",
     1,
     kR2Answered + Course{{1, 6000}, {2, 0}},
     {{true, "", 0, 'A', 150, false, false, -1, 6000}},
     {FK::kTiming}},
    {"R2LongBlockingWithABlockingLimit",
     1,
     {{2, 100}, {3, 5000}, {2, 100}, {3, 1000}, {2, 0}},
     {},
     {FK::kTiming},
     2,
     {"blocking=3s"}},
    {"ClOclUnansweredWithAnAnswerLimit",
     2,
     kTwoBitSeized + Dialling("5") + Course{{3, 9000}, {7, 100}, {5, 0}},
     {{false, "5", 0, 'A', 100}},
     {FK::kTiming},
     0,
     {"answer=5s"}},
    {"ClOclBusyIsNoUnansweredCall",
     2,
     kTwoBitSeized + Course{{0, 9000}, {4, 100}, {5, 0}},
     {{false, "", 0, 'A', 100, false, true}},
     {},
     0,
     {"answer=5s"}},
    // A glitch and the rest of the state it broke, shorter than the limit too: one disturbance.
    {"R2GlitchAndAShortRemainderAreOneDisturbance",
     1,
     kR2Answered + Course{{8, 5}, {9, 6}, {11, 300}, {3, 200}, {2, 0}},
     {{true, "", 0, 'B', 150}},
     {FK::kGlitch}},
    {"ClOclBounceOfThreeShortStatesIsOneDisturbance",
     2,
     kTwoBitSeized + Course{{11, 4}, {3, 3}, {11, 5}, {3, 400}, {7, 100}, {5, 0}},
     {{false, "", 0, 'A', 100}},
     {FK::kGlitch}},
    // The toll call on a busy B: B released by force, then free, rung and answering.
    {"TclTollCallBusyForcedReleaseRingingAnswer",
     3,
     kTwoBitSeized + Dialling("7") +
         Course{{0, 1000}, {8, 300}, {2, 200}, {10, 1000}, {11, 3000}, {7, 100}, {5, 0}},
     {{true, "7", 0, 'A', 100, false, true}},
     {}},
    {"TclForcedReleaseAfterTheBClear",
     3,
     kTwoBitSeized + Dialling("4") +
         Course{{2, 200}, {3, 2000}, {2, 300}, {8, 300}, {4, 100}, {5, 0}},
     {{true, "4", 0, 'B', 100}},
     {}},
    {"TclOpenWhileDialling",
     3,
     kTwoBitSeized + Dialling("5"),
     {{false, "5", 0, 0, 100, true}},
     {FK::kOpenCall}},
};

}  // namespace veltrano::analysis::testing
