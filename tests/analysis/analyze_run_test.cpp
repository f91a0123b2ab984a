// SPDX-License-Identifier: GPL-3.0-or-later
// The program's run on test doubles: a log file of the monitor and a recording of the same
// course analysed to the same calls; the outputs (JSON lines read back with a JSON parser, CSV,
// report); --system, --strict, --limits; and bad input, which gets one line naming the file and
// the line, exit status 2 and no output.
#include "analysis/analyze_run.h"
#include "doubles/memory_output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/analysis_fixture.h"
#include "analysis/diagram_outputs.h"
#include "doubles/memory_line_input.h"
#include "formats/log_record.h"
#include "formats/trace.h"
#include "line/code_table.h"
#include "records/records.h"

namespace veltrano::analysis {
namespace {

using testing::Course;
using testing::Dialling;

constexpr std::string_view kCrLf = "\r\n";

// The log file the monitor writes for a course (whole seconds of the first change).
std::string LogFileOf(SignallingType system, const Course& course) {
  std::string text = std::string(kHeading1) + std::string(kCrLf) + std::string(kHeading2) +
                     std::string(kCrLf) + std::string(kHeading3) + std::string(Title(system)) +
                     std::string(kCrLf) + std::string(kCrLf);
  std::int64_t us = 10LL * 3600 * kMicrosecondsPerSecond;
  // Starts equal to the first change's time, so the first record gets the interval 0.00000.
  std::int64_t previous = us;
  for (const testing::Step& step : course) {
    // Rounds half up to the whole second: a change at 10:00:00.500 is written as 10:00:01, one at
    // 10:00:01.150 as 10:00:01. The fraction survives only in the interval field. The hours are
    // not wrapped at 24, so a course has to end before midnight.
    const std::int64_t second = (us + kMicrosecondsPerSecond / 2) / kMicrosecondsPerSecond;
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", static_cast<int>(second / 3600),
                  static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
    // The interval written is the time since the previous change, so a step's length appears in
    // the record after its own. The last step's length appears nowhere, which is why a course may
    // end in a step of 0 ms.
    text += time + FormatInterval(static_cast<double>(us - previous) / 1e6) +
            std::string(LoadCodeTable(system)[static_cast<std::size_t>(step.code)]) +
            std::string(kCrLf);
    // Has to be taken before the time moves on; the other way round every interval would come out
    // as 0.
    previous = us;
    us += step.ms * 1000LL;
  }
  return text;
}

// The recording of a course, dated, from 10:00:00.
std::string RecordingOf(const Course& course) {
  // The header gives the recording a date, so times read from it carry 2026-03-01, which a log
  // file's times cannot.
  std::string text =
      FormatRecordingHeader("demo", std::chrono::year_month_day{std::chrono::year{2026} / 3 / 1});
  std::int64_t us = 10LL * 3600 * kMicrosecondsPerSecond;
  for (const testing::Step& step : course) {
    // Status bits 3 to 0 carry nothing: they must not make changes of their own.
    text += FormatTraceEvent(us, static_cast<std::uint8_t>(step.code << 4 | 0x07));
    // The same code 1 ms later with the low bits cleared: code 10 is written as A7 and then A0
    // (hexadecimal). If the low bits counted, a course of 16 steps would give 32 changes. A step
    // that is not the last must be longer than 1 ms, or this event would not come before the next
    // step's first.
    text += FormatTraceEvent(us + 1000, static_cast<std::uint8_t>(step.code << 4));
    us += step.ms * 1000LL;
  }
  return text;
}

// What one run left behind, copied out of the test doubles, so a test can hold the results of two
// runs side by side although both wrote through the same opener.
struct Ran {
  int status;
  std::string out;
  std::string errors;
  bool committed;
};

// Holds the input files and the output opener that all runs of one test share; GoogleTest builds a
// new fixture for each test, so nothing carries over between tests. A test adds its files first,
// then calls Run as often as it needs with changed options.
class AnalyzeRunTest : public ::testing::Test {
 protected:
  // Standard error is a new buffer for each call, so the errors returned are this run's alone and
  // can be compared whole.
  Ran Run(AnalyzeOptions options) {
    MemoryOutput errors;
    const int status = AnalyzeRun(options, files_, outputs_, errors);
    return {status, outputs_.bytes, errors.bytes(), outputs_.committed};
  }
  // The parser throws on a line that is not a complete JSON value, an empty line included, so
  // reading the output back already fails the test if one line is malformed.
  static std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
  // Keeps the order of the lines. at() throws if an object has no "type", so every line the run
  // writes must have one, the summary included.
  static std::vector<nlohmann::json> OfType(const std::vector<nlohmann::json>& lines,
                                            std::string_view type) {
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& line : lines) {
      if (line.at("type") == type) found.push_back(line);
    }
    return found;
  }
  // Leaves the signalling system unset: enough for a log file, whose title names it, while a test
  // on a recording has to set options.system itself.
  static AnalyzeOptions Jsonl(std::vector<std::string> inputs) {
    AnalyzeOptions options;
    options.inputs = std::move(inputs);
    options.format = OutputFormat::kJsonl;
    return options;
  }

  MemoryLineInput files_;
  MemoryOutputOpener outputs_;
};

// Three R2 calls in 16 changes. The first is seized (10) at 10:00:01, acknowledged (11) after 150
// ms, answered (9), gets one metering pulse (8 for 150 ms) and is back at idle (2) at 10:00:10.8.
// The second goes from 11 to 3 without a 9, so it is not answered. The third is answered, but the
// course stops before code 2 returns, so it stays open.
const Course kR2Calls =
    Course{{2, 1000}, {10, 150}, {11, 2000}, {9, 5000}, {8, 150},  {9, 2000}, {11, 300}, {3, 200},
           {2, 2000}, {10, 120}, {11, 4000}, {3, 200},  {2, 1000}, {10, 100}, {11, 900}, {9, 3000}};

// Proves that the two input formats lose nothing that matters to a call: apart from the start and
// end times, the call objects must be equal field by field.
TEST_F(AnalyzeRunTest, LogFileAndRecordingOfOneCourseGiveTheSameCalls) {
  files_.Add("RUN1.TXT", LogFileOf(1, kR2Calls));
  files_.Add("run1.rec", RecordingOf(kR2Calls));
  const Ran log = Run(Jsonl({"RUN1.TXT"}));
  AnalyzeOptions recording_options = Jsonl({"run1.rec"});
  recording_options.system = 1;
  const Ran recording = Run(recording_options);
  ASSERT_EQ(log.status, kExitComplete) << log.errors;
  ASSERT_EQ(recording.status, kExitComplete) << recording.errors;

  auto calls_of = [](const std::vector<nlohmann::json>& lines) {
    std::vector<nlohmann::json> calls = OfType(lines, "call");
    for (nlohmann::json& call : calls) {
      call.erase("start");  // the log file has no date and rounds its first second
      call.erase("end");
    }
    return calls;
  };
  const auto log_lines = JsonLines(log.out);
  const auto recording_lines = JsonLines(recording.out);
  const auto log_calls = calls_of(log_lines);
  // Has to stop the test on a wrong count, since the checks below index the calls, and reading
  // past the end of the vector would be undefined.
  ASSERT_EQ(log_calls.size(), 3u);
  EXPECT_EQ(log_calls, calls_of(recording_lines));
  EXPECT_EQ(log_calls[0]["cleared_by"], "B");
  EXPECT_EQ(log_calls[0]["metering_pulses"], 1);
  EXPECT_EQ(log_calls[0]["seizure_ack_ms"], 150.0);
  // From the seizure to the return to idle: 150 + 2000 + 5000 + 150 + 2000 + 300 + 200 = 9800 ms.
  EXPECT_EQ(log_calls[0]["duration_ms"], 9800.0);
  EXPECT_EQ(log_calls[1]["answered"], false);
  EXPECT_EQ(log_calls[2]["open"], true);
  // Nobody has cleared an open call, so the field is there but holds JSON null, which compares
  // equal to nullptr.
  EXPECT_EQ(log_calls[2]["cleared_by"], nullptr);
  EXPECT_EQ(OfType(log_lines, "change").size(), kR2Calls.size());
  // The recording has 32 events for these 16 steps; equal counts show that the status bits made no
  // changes.
  EXPECT_EQ(OfType(recording_lines, "change").size(), kR2Calls.size());
  // The log file gives five decimals and no date, the recording six decimals and its date; both
  // place the second change one second into the course.
  EXPECT_EQ(OfType(log_lines, "change")[1]["time"], "10:00:01.00000");
  EXPECT_EQ(OfType(recording_lines, "change")[1]["time"], "2026-03-01T10:00:01.000000");
  const std::vector<nlohmann::json> anomalies = OfType(log_lines, "anomaly");
  ASSERT_EQ(anomalies.size(), 1u);
  EXPECT_EQ(anomalies[0]["kind"], "open-call");
  // Calls are numbered from 1, so this is the object at index 2 above.
  EXPECT_EQ(anomalies[0]["call"], 3);
  EXPECT_EQ(log_lines.back()["type"], "summary");
  EXPECT_EQ(log_lines.back()["calls"], 3);
  // Calls 1 and 3: an open call counts as answered once the answer has come.
  EXPECT_EQ(log_lines.back()["answered"], 2);
  EXPECT_EQ(log_lines.back()["metering_pulses"], 1);
  EXPECT_EQ(log_lines.back()["anomalies_by_kind"]["open-call"], 1);
}

// A recording whose last line was torn (no line end, and it does not read): every change before
// it is analysed, and one warning names the line; a torn line in the middle is still bad input.
TEST_F(AnalyzeRunTest, ATornLastLineOfARecordingIsLeftOutWithAWarning) {
  std::string text = RecordingOf(kR2Calls);
  files_.Add("torn.rec", text + "10:01:00.12");
  // The same fragment, now ended by a line feed and followed by a good line. It is no longer the
  // last line, so it cannot be excused as a write that was cut short.
  files_.Add("middle.rec", text + "10:01:00.12\n10:02:00.000000 20\n");
  AnalyzeOptions options = Jsonl({"torn.rec"});
  options.system = 1;
  const Ran torn = Run(options);
  EXPECT_EQ(torn.status, kExitComplete);
  EXPECT_TRUE(torn.committed);
  EXPECT_EQ(OfType(JsonLines(torn.out), "change").size(), kR2Calls.size());
  EXPECT_TRUE(torn.errors.starts_with("veltrano-analyze: ")) << torn.errors;
  EXPECT_NE(torn.errors.find("no line end"), std::string::npos) << torn.errors;
  // One line feed means that the warning is a single line and nothing else was reported.
  EXPECT_EQ(std::count(torn.errors.begin(), torn.errors.end(), '\n'), 1) << torn.errors;
  options.inputs = {"middle.rec"};
  EXPECT_EQ(Run(options).status, kExitBadInput);
}

TEST_F(AnalyzeRunTest, ChangeLinesHaveTheFieldsOfTheIssueAndParse) {
  // The first three steps take indexes 0 to 2 of the changes, so index 3, checked below, is the
  // first change that the dialling makes.
  files_.Add("cl.rec", RecordingOf(Course{{5, 100}, {1, 100}, {3, 500}} + Dialling("20") +
                                   Course{{12, 100}, {2, 100}}));
  AnalyzeOptions options = Jsonl({"cl.rec"});
  options.system = 2;
  const Ran ran = Run(options);
  ASSERT_EQ(ran.status, kExitComplete) << ran.errors;
  const auto changes = OfType(JsonLines(ran.out), "change");
  ASSERT_FALSE(changes.empty());
  for (const nlohmann::json& change : changes) {
    // The four fields checked below and "type": a field added to the change object has to be
    // counted here too.
    EXPECT_EQ(change.size(), 5u) << change;
    EXPECT_TRUE(change["time"].is_string());
    EXPECT_TRUE(change["code"].is_number_integer());
    EXPECT_TRUE(change["phase"].is_string());
    EXPECT_TRUE(change["call"].is_null() || change["call"].is_number_integer());
  }
  // The line was idle before the first seizure, so the first change belongs to no call.
  EXPECT_EQ(changes.front()["call"], nullptr);
  EXPECT_EQ(changes.front()["phase"], "idle");
  EXPECT_EQ(changes[3]["phase"], "pulse");
  EXPECT_EQ(changes[3]["call"], 1);
  const auto calls = OfType(JsonLines(ran.out), "call");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["digits"], "20");
}

// The course has a code without a meaning in this system (13) in the middle of a call, so the rows
// cover a finding, an empty line text and the idle change that ends a call and still carries its
// number.
TEST_F(AnalyzeRunTest, CsvHasAHeaderAndOneQuotedRowPerChange) {
  files_.Add("RUN1.TXT", LogFileOf(1, Course{{2, 500}, {10, 100}, {13, 100}, {2, 0}}));
  AnalyzeOptions options;
  options.inputs = {"RUN1.TXT"};
  options.format = OutputFormat::kCsv;
  const Ran ran = Run(options);
  ASSERT_EQ(ran.status, kExitComplete) << ran.errors;
  // The date column is empty, as a log file has none. The second record's own time field reads
  // 10:00:01 (rounded), yet the row must show 10:00:00.50000: times are the first record's second
  // plus the intervals. In these rows forward_a is the inverse of the code's top bit and the other
  // three columns are its lower bits: code 13 is 1101 in binary and gives 0,1,0,1.
  EXPECT_EQ(ran.out,
            "date,time,interval,forward_a,forward_b,backward_a,backward_b,code,line,call,phase,"
            "finding\r\n"
            ",10:00:00.00000,0.00000,1,0,1,0,2,IDLE / RELEASE GUARD,,idle,\r\n"
            ",10:00:00.50000,0.50000,0,0,1,0,10,SEIZURE,1,seizure,\r\n"
            ",10:00:00.60000,0.10000,0,1,0,1,13,,1,seizure,"
            "undefined-code: code 13 has no meaning in this system\r\n"
            ",10:00:00.70000,0.10000,1,0,1,0,2,IDLE / RELEASE GUARD,1,idle,\r\n");
  // None of the rows above needs quoting, so the rule is checked directly: a field with a comma or
  // a quote is put in quotes, and each quote inside it is doubled.
  std::string field;
  AppendCsvField(field, "a \"b\", c");
  EXPECT_EQ(field, "\"a \"\"b\"\", c\"");
}

// Sets no format, so it also fixes the report as the default output.
TEST_F(AnalyzeRunTest, ReportShowsTheCallBlockAndColoursFindingsOnlyWhenAsked) {
  files_.Add("RUN1.TXT", LogFileOf(1, kR2Calls));
  AnalyzeOptions options;
  options.inputs = {"RUN1.TXT"};
  Ran plain = Run(options);
  ASSERT_EQ(plain.status, kExitComplete) << plain.errors;
  EXPECT_NE(plain.out.find("Call 1  10:00:01.00000  9.8 s, answered, cleared first by B"),
            std::string::npos)
      << plain.out;
  EXPECT_NE(plain.out.find("metering pulses 1"), std::string::npos);
  EXPECT_NE(plain.out.find("open-call: call 3 is still open"), std::string::npos);
  // The groups overlap: call 3 counts both as answered and as open, so the numbers in the brackets
  // add up to 4 for 3 calls.
  EXPECT_NE(plain.out.find("calls 3 (answered 2, not answered 1, busy 0, open 1)"),
            std::string::npos);
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
  // Colour follows from what the output opener says of its target, not from an option of the run.
  outputs_.colour = true;
  const Ran coloured = Run(options);
  EXPECT_NE(coloured.out.find("\x1b[1;33m"), std::string::npos);
}

TEST_F(AnalyzeRunTest, SystemOptionOverridesTheTitle) {
  // An R2 log file read as CL/OCL: code 2 is B ANSWER there, and the line is never idle.
  files_.Add("RUN1.TXT", LogFileOf(1, kR2Calls));
  AnalyzeOptions options = Jsonl({"RUN1.TXT"});
  options.system = 2;
  const Ran ran = Run(options);
  ASSERT_EQ(ran.status, kExitComplete) << ran.errors;
  // The title says system 1 and would give three calls; none at all shows that the option won.
  EXPECT_EQ(JsonLines(ran.out).back()["calls"], 0);
}

TEST_F(AnalyzeRunTest, StrictGivesOneWhenAnythingWasFound) {
  // A whole call that comes back to idle, so there is nothing to find, and even a strict run must
  // end with the plain success status.
  files_.Add("clean.rec", RecordingOf(Course{{2, 100}, {10, 100}, {11, 100}, {3, 100}, {2, 0}}));
  files_.Add("open.rec", RecordingOf(Course{{2, 100}, {10, 100}}));
  AnalyzeOptions options = Jsonl({"clean.rec"});
  options.system = 1;
  options.strict = true;
  EXPECT_EQ(Run(options).status, kExitComplete);
  options.inputs = {"clean.rec", "open.rec"};
  const Ran ran = Run(options);
  EXPECT_EQ(ran.status, kExitFindings);
  // Findings change only the exit status; unlike bad input, they do not hold back the output.
  EXPECT_TRUE(ran.committed);
  const auto calls = OfType(JsonLines(ran.out), "call");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1]["number"], 2);  // numbered on through the inputs
}

// A file name is outside text: in a dump's comment no "$end" of it can end the comment (and
// declare a wire of its own), in a diagram a name that is not UTF-8 is drawn all the same, and
// in the report no control of it reaches the terminal.
TEST_F(AnalyzeRunTest, AFileNameNeverActsInAnOutput) {
  const std::string evil = "x $end $var wire 1 ! evil $end";
  // The byte E9 is a Latin-1 letter and not valid UTF-8 here, as no continuation byte follows it.
  // The escape sequence after it would clear a terminal's screen if it were printed raw.
  const std::string latin1 = "caf\xE9\x1B[2J.rec";
  files_.Add(evil, RecordingOf(kR2Calls));
  files_.Add(latin1, RecordingOf(kR2Calls));
  AnalyzeOptions options;
  options.inputs = {evil};
  options.system = 1;
  options.format = OutputFormat::kVcd;
  const Ran dump = Run(options);
  ASSERT_EQ(dump.status, kExitComplete) << dump.errors;
  std::size_t vars = 0;
  for (std::size_t at = dump.out.find("$var"); at != std::string::npos;
       at = dump.out.find("$var", at + 1)) {
    ++vars;
  }
  // One declaration for each of the four signal wires; a fifth would be the one hidden in the file
  // name.
  EXPECT_EQ(vars, 4u) << dump.out.substr(0, 400);
  // The dollar sign is written out as a hexadecimal escape, so the name can still be read but no
  // longer forms a keyword of the dump.
  EXPECT_NE(dump.out.find("\\x24end"), std::string::npos) << dump.out.substr(0, 400);

  options.inputs = {latin1};
  options.format = OutputFormat::kReport;
  const Ran report = Run(options);
  ASSERT_EQ(report.status, kExitComplete) << report.errors;
  EXPECT_EQ(report.out.find('\x1B'), std::string::npos);
  EXPECT_NE(report.out.find("\\xE9\\x1B"), std::string::npos) << report.out.substr(0, 200);
  options.diagram = "calls.svg";
  const Ran drawn = Run(options);
  EXPECT_EQ(drawn.status, kExitComplete) << drawn.errors;
  EXPECT_NE(drawn.out.find("<svg"), std::string::npos);
}

TEST_F(AnalyzeRunTest, VcdCountsTheChangesItsTimescaleMergedInOneWarning) {
  // A state of 300 µs, then the next change: one unit of 1 ms holds both.
  std::string recording =
      FormatRecordingHeader("demo", std::chrono::year_month_day{std::chrono::year{2026} / 3 / 1});
  // Offsets in microseconds from 10:00:00. Two pairs lie closer than 1 ms, 300 µs and 400 µs
  // apart, so at 1 ms both members of a pair fall on the same tick and one of them is dropped: two
  // changes in all. At 100 µs they are 3 and 4 ticks apart, and every change is kept.
  for (const auto& [us, code] : {std::pair{0, 5},
                                 {1'000'000, 1},
                                 {1'100'000, 3},
                                 {1'100'300, 7},
                                 {1'200'000, 3},
                                 {1'200'400, 7},
                                 {2'000'000, 5}}) {
    // Ten hours in microseconds do not fit in 32 bits, so the sum has to be made in 64.
    recording += FormatTraceEvent(36'000'000'000LL + us, static_cast<std::uint8_t>(code << 4));
  }
  files_.Add("short.rec", recording);
  AnalyzeOptions options;
  options.inputs = {"short.rec"};
  options.system = 2;
  options.format = OutputFormat::kVcd;
  const Ran coarse = Run(options);
  EXPECT_EQ(coarse.status, kExitComplete);
  EXPECT_TRUE(coarse.committed);
  EXPECT_EQ(coarse.errors,
            "veltrano-analyze: warning: 2 changes closer than 1ms to the next one left out of the "
            "dump; use a finer --timescale\n");
  options.timescale = "100us";
  const Ran fine = Run(options);
  EXPECT_EQ(fine.status, kExitComplete);
  EXPECT_EQ(fine.errors, "");
  // At the finest unit there is no finer one to advise.
  EXPECT_EQ(MergedChangesWarning(3, diagram::kVcdTimescales.front()),
            "warning: 3 changes closer than 1us to the next one left out of the dump");
}

// Gives no input at all: listing the limits must succeed without one.
TEST_F(AnalyzeRunTest, LimitsAreListedWithTheirBasisAndSet) {
  AnalyzeOptions options;
  options.show_limits = true;
  options.limits = {"glitch=8ms", "seizure-ack=2s"};
  const Ran ran = Run(options);
  ASSERT_EQ(ran.status, kExitComplete);
  // Goes through the table itself, so a limit added there is checked here without a change to the
  // test.
  for (const LimitInfo& info : LimitTable()) {
    EXPECT_NE(ran.out.find("  " + std::string(info.name) + " = "), std::string::npos);
    EXPECT_NE(ran.out.find(std::string(info.basis)), std::string::npos);
  }
  EXPECT_NE(ran.out.find("glitch = 8 ms (default 15 ms)"), std::string::npos);
  EXPECT_NE(ran.out.find("seizure-ack = 2000 ms (default 1000 ms)"), std::string::npos);
  // The line feed right after the value shows that the default is named only for a limit that was
  // changed.
  EXPECT_NE(ran.out.find("release-guard = 2000 ms\n"), std::string::npos);
}

// Limits are held in microseconds and a bare number is milliseconds: "20" gives 20,000, "1.5s"
// gives 1,500,000 and "800us" gives 800. A later setting replaces an earlier one.
TEST(Limits, ValuesTakeUnitsAndBadSettingsAreRefused) {
  Limits limits;
  limits.Apply("glitch=20");
  EXPECT_EQ(limits[Limit::kGlitch], 20'000);
  limits.Apply("glitch=1.5s");
  EXPECT_EQ(limits[Limit::kGlitch], 1'500'000);
  limits.Apply("glitch=800us");
  EXPECT_EQ(limits[Limit::kGlitch], 800);
  limits.Apply("break-max=120ms");
  EXPECT_EQ(limits[Limit::kBreakMax], 120'000);
  // In order: no value given, an unknown name, an empty value, a negative one, a space before the
  // unit, no number, a word that C's number parsing accepts as a number, and an empty name.
  for (const char* bad : {"glitch", "glitsch=20", "glitch=", "glitch=-1", "glitch=20 ms",
                          "glitch=abc", "glitch=nan", "=20"}) {
    EXPECT_THROW(limits.Apply(bad), AnalysisError) << bad;
  }
}

struct BadInputCase {
  const char* name;
  std::string text;
  // Empty means that --system is not given; the test then leaves out the good recording as well.
  std::optional<SignallingType> system;
  std::string message;  // the whole line on standard error
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. It shows a failing case by its name instead of its contents.
void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

std::string Headings(SignallingType system) {
  return std::string(kHeading1) + "\r\n" + std::string(kHeading2) + "\r\n" +
         std::string(kHeading3) + std::string(Title(system)) + "\r\n\r\n";
}

// The first line decides how an input is read: one that begins with the monitor's first heading is
// a log file, and its later faults are reported as a log file's; other text is taken for a
// recording, which needs a system. Each message is compared whole, so a change of wording in the
// program has to be made here too.
const BadInputCase kBadInputs[] = {
    {"RecordingWithoutSystem", "10:00:00.00 20\n", std::nullopt,
     "veltrano-analyze: in.txt: not a log file of the monitor, so a recording: give its "
     "signalling system with --system 1|2|3\n"},
    {"Empty", "", std::nullopt, "veltrano-analyze: in.txt: the input is empty\n"},
    {"MalformedRecordingLine", "10:00:00.00 20\n10:00:01 A0\n", 1,
     "veltrano-analyze: trace in.txt line 2: bad time \"10:00:01\"; a line is \"HH:MM:SS.f "
     "VALUE\" with 1 to 6 fraction digits, such as \"10:15:30.25 A0\"\n"},
    {"HeadingTwoWrong", std::string(kHeading1) + "\r\nsomething else\r\n", std::nullopt,
     "veltrano-analyze: in.txt line 2: not a log file of the monitor: heading line 2 is not the "
     "monitor's\n"},
    {"NoTitle",
     std::string(kHeading1) + "\r\n" + std::string(kHeading2) + "\r\n" + std::string(kHeading3) +
         "R2\r\n\r\n",
     std::nullopt,
     "veltrano-analyze: in.txt line 3: not a log file of the monitor: heading line 3 names no "
     "signalling system\n"},
    {"RecordBadTime",
     Headings(1) + "10:0x:00    0.00000           1-0   1-0       IDLE / "
                   "RELEASE GUARD\r\n",
     std::nullopt,
     "veltrano-analyze: in.txt line 5: bad time of day \"10:0x:00\"; a record is \"HH:MM:SS\", "
     "the interval with five decimals, and a code-table line\n"},
    {"RecordBadInterval",
     Headings(1) + "10:00:00    0.0000x           1-0   1-0       IDLE / "
                   "RELEASE GUARD\r\n",
     std::nullopt,
     "veltrano-analyze: in.txt line 5: bad interval; a record is \"HH:MM:SS\", the interval with "
     "five decimals, and a code-table line\n"},
    {"RecordOfAnotherSystem",
     Headings(1) + "10:00:00    0.00000           1-0   1-0       B "
                   "ANSWER (ANI)\r\n",
     std::nullopt,
     "veltrano-analyze: in.txt line 5: the code-table line is none of this system's; a record "
     "is \"HH:MM:SS\", the interval with five decimals, and a code-table line\n"},
    {"RecordTooShort", Headings(3) + "10:00:00\r\n", std::nullopt,
     "veltrano-analyze: in.txt line 5: a record line is too short; a record is \"HH:MM:SS\", the "
     "interval with five decimals, and a code-table line\n"},
    // Only 24:00:00 can stand in the clock's last hour (the day's last half second).
    {"RecordPastTheLastSecond",
     Headings(1) + "24:59:59    0.00000           1-0   1-0       IDLE / "
                   "RELEASE GUARD\r\n",
     std::nullopt,
     "veltrano-analyze: in.txt line 5: bad time of day \"24:59:59\"; a record is \"HH:MM:SS\", "
     "the interval with five decimals, and a code-table line\n"},
    {"RecordingWithoutEvent", "# veltrano recording\n# port demo\n", 1,
     "veltrano-analyze: in.txt: holds no event; give at least one line \"HH:MM:SS.f VALUE\"\n"},
    // Lines ended by a carriage return alone read as one line, here a comment.
    {"RecordingWithCarriageReturnsAlone",
     "# veltrano recording\r# port demo\r10:00:00.000000 20\r10:00:01.000000 A0\r", 1,
     "veltrano-analyze: in.txt: holds no event; give at least one line \"HH:MM:SS.f VALUE\" (its "
     "lines end in a carriage return alone, which ends no line: convert them to line feeds)\n"},
};

// Takes files_, outputs_ and Run from the fixture and adds only the parameter.
class BadInputTest : public AnalyzeRunTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInputTest, GetsOneLineAndNoOutput) {
  const BadInputCase& c = GetParam();
  // Good input first: what it gave must not appear either.
  files_.Add("good.rec", RecordingOf(Course{{2, 100}, {10, 100}, {2, 0}}));
  files_.Add("in.txt", c.text);
  AnalyzeOptions options = Jsonl({"good.rec", "in.txt"});
  options.system = c.system;
  // Without a system the good recording would itself be refused first, and the message would name
  // it instead of in.txt.
  if (!c.system) options.inputs = {"in.txt"};
  const Ran ran = Run(options);
  EXPECT_EQ(ran.status, kExitBadInput);
  EXPECT_EQ(ran.errors, c.message);
  // The good input was analysed before the bad one was reached, so this holds only if output is
  // committed after all inputs have been read.
  EXPECT_FALSE(ran.committed);
}

// Names each test by its case. GoogleTest needs these names to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& test) { return std::string(test.param.name); });

// A minimum above its maximum (given, or against the default) leaves no duration between them;
// a dated --from on an input without a date names that, not the form of the time.
TEST_F(AnalyzeRunTest, ImpossibleLimitsAndADateForAnUndatedInputAreRefused) {
  files_.Add("RUN1.TXT", LogFileOf(1, kR2Calls));
  AnalyzeOptions options = Jsonl({"RUN1.TXT"});
  // The first pair contradicts itself; the second sets only a minimum, which has to be checked
  // against the default maximum.
  for (const std::vector<std::string>& limits :
       {std::vector<std::string>{"break-min=200", "break-max=10"},
        std::vector<std::string>{"make-min=150"}}) {
    options.limits = limits;
    const Ran ran = Run(options);
    EXPECT_EQ(ran.status, kExitBadInput) << limits[0];
    EXPECT_TRUE(ran.errors.starts_with("veltrano-analyze: --limit: ")) << ran.errors;
    EXPECT_NE(ran.errors.find("-min"), std::string::npos) << ran.errors;
    EXPECT_NE(ran.errors.find("-max"), std::string::npos) << ran.errors;
    EXPECT_FALSE(ran.committed);
  }
  // Equal bounds are allowed, as they still leave one duration that fits.
  options.limits = {"break-min=60", "break-max=60"};
  EXPECT_EQ(Run(options).status, kExitComplete);

  // The limits have to go back to their defaults, so that the refusal below can only come from
  // --from.
  options.limits.clear();
  options.diagram = "calls.svg";
  options.from = "2026-12-23T14:59";
  const Ran undated = Run(options);
  EXPECT_EQ(undated.status, kExitBadInput);
  EXPECT_EQ(undated.errors,
            "veltrano-analyze: --from 2026-12-23T14:59: the input has no date (a log file, or a "
            "trace without a date line), so no time of it has one; give HH:MM[:SS[.f]]\n");
}

TEST_F(AnalyzeRunTest, MissingFileAndBadLimitAreRefused) {
  AnalyzeOptions options = Jsonl({"nothing.rec"});
  EXPECT_EQ(Run(options).errors,
            "veltrano-analyze: cannot open nothing.rec: No such file or directory\n");
  options.limits = {"glitch=x"};
  EXPECT_EQ(Run(options).status, kExitBadInput);
}

// The clock went from 23:59:59 back to 00:00:00 while the second change was awaited, so the
// interval came out a day short: 86,400 - 86,399.5 = 0.5 s, or 500,000 µs.
TEST(LogFileInput, NegativeIntervalWasAwaitedAcrossMidnight) {
  MemoryLineInput files;
  files.Add("RUN1.TXT", Headings(1) +
                            "23:59:59    0.00000           1-0   1-0       IDLE / RELEASE GUARD\r\n"
                            "00:00:00%-86399.50000           0-0   1-0       SEIZURE\r\n");
  const auto reader = files.Open("RUN1.TXT", false);
  // No system is passed, so the 1 expected below can only come from the heading's title.
  const auto input = OpenChangeInput(*reader, "RUN1.TXT", std::nullopt);
  EXPECT_TRUE(input->info().log_file);
  EXPECT_EQ(input->info().system, 1);
  const std::optional<Change> first = input->Next();
  const std::optional<Change> second = input->Next();
  // Both must hold a change before they are dereferenced below.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->interval, 500'000);
  // Time runs on past midnight instead of falling back, so differences between changes stay
  // positive.
  EXPECT_EQ(second->time - first->time, 500'000);
  EXPECT_EQ(second->code, 10);
  // Counted in lines of the file: four heading lines, then the second record.
  EXPECT_EQ(second->line, 6);
  EXPECT_FALSE(input->Next());
}

}  // namespace
}  // namespace veltrano::analysis
