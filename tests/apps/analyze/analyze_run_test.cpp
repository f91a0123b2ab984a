// SPDX-License-Identifier: GPL-3.0-or-later
// The program's run on test doubles: a log file of the monitor and a recording of the same
// course analysed to the same calls; the outputs (JSON lines read back with a JSON parser, CSV,
// report); --system, --strict, --limits; and bad input, which gets one line naming the file and
// the line, exit status 2 and no output.
#include "apps/analyze/analyze_run.h"
#include "doubles/memory_output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/analysis_fixture.h"
#include "engine/system_variant.h"
#include "sinks/csv_field.h"
#include "sinks/vcd_output.h"
#include "doubles/fake_precise_clock.h"
#include "doubles/memory_followed_files.h"
#include "doubles/memory_line_input.h"
#include "formats/log_record.h"
#include "formats/trace.h"
#include "sources/inputs.h"
#include "systems/code_table.h"
#include "apps/monitor/records/records.h"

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
  std::int64_t previous = us;
  for (const testing::Step& step : course) {
    const std::int64_t second = (us + kMicrosecondsPerSecond / 2) / kMicrosecondsPerSecond;
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", static_cast<int>(second / 3600),
                  static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
    text += time + FormatInterval(static_cast<double>(us - previous) / 1e6) +
            std::string(LoadCodeTable(system)[static_cast<std::size_t>(step.code)]) +
            std::string(kCrLf);
    previous = us;
    us += step.ms * 1000LL;
  }
  return text;
}

// The recording of a course, dated, from 10:00:00.
std::string RecordingOf(const Course& course) {
  std::string text =
      FormatRecordingHeader("demo", std::chrono::year_month_day{std::chrono::year{2026} / 3 / 1});
  std::int64_t us = 10LL * 3600 * kMicrosecondsPerSecond;
  for (const testing::Step& step : course) {
    // Status bits 3 to 0 carry nothing: they must not make changes of their own.
    text += FormatTraceEvent(us, static_cast<std::uint8_t>(step.code << 4 | 0x07));
    text += FormatTraceEvent(us + 1000, static_cast<std::uint8_t>(step.code << 4));
    us += step.ms * 1000LL;
  }
  return text;
}

struct Ran {
  int status;
  std::string out;
  std::string errors;
  bool committed;
};

class AnalyzeRunTest : public ::testing::Test {
 protected:
  Ran Run(AnalyzeOptions options, FollowedFiles* folders = nullptr) {
    MemoryOutput errors;
    const int status =
        AnalyzeRun(options, files_, outputs_, errors, clock_, SystemLogicLibrary(), folders);
    return {status, outputs_.bytes, errors.bytes(), outputs_.committed};
  }
  static std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
  static std::vector<nlohmann::json> OfType(const std::vector<nlohmann::json>& lines,
                                            std::string_view type) {
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& line : lines) {
      if (line.at("type") == type) found.push_back(line);
    }
    return found;
  }
  static AnalyzeOptions Jsonl(std::vector<std::string> inputs) {
    AnalyzeOptions options;
    options.inputs = std::move(inputs);
    options.format = OutputFormat::kJsonl;
    return options;
  }

  MemoryLineInput files_;
  MemoryOutputOpener outputs_;
  FakePreciseClock clock_{LocalTime{std::chrono::year{2026} / 3 / 1, 0}};
};

const Course kR2Calls =
    Course{{2, 1000}, {10, 150}, {11, 2000}, {9, 5000}, {8, 150},  {9, 2000}, {11, 300}, {3, 200},
           {2, 2000}, {10, 120}, {11, 4000}, {3, 200},  {2, 1000}, {10, 100}, {11, 900}, {9, 3000}};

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
  ASSERT_EQ(log_calls.size(), 3u);
  EXPECT_EQ(log_calls, calls_of(recording_lines));
  EXPECT_EQ(log_calls[0]["cleared_by"], "B");
  EXPECT_EQ(log_calls[0]["metering_pulses"], 1);
  EXPECT_EQ(log_calls[0]["seizure_ack_ms"], 150.0);
  EXPECT_EQ(log_calls[0]["duration_ms"], 9800.0);
  EXPECT_EQ(log_calls[1]["answered"], false);
  EXPECT_EQ(log_calls[2]["open"], true);
  EXPECT_EQ(log_calls[2]["cleared_by"], nullptr);
  EXPECT_EQ(OfType(log_lines, "change").size(), kR2Calls.size());
  EXPECT_EQ(OfType(recording_lines, "change").size(), kR2Calls.size());
  EXPECT_EQ(OfType(log_lines, "change")[1]["time"], "10:00:01.00000");
  EXPECT_EQ(OfType(recording_lines, "change")[1]["time"], "2026-03-01T10:00:01.000000");
  const std::vector<nlohmann::json> anomalies = OfType(log_lines, "anomaly");
  ASSERT_EQ(anomalies.size(), 1u);
  EXPECT_EQ(anomalies[0]["kind"], "open-call");
  EXPECT_EQ(anomalies[0]["call"], 3);
  EXPECT_EQ(log_lines.back()["type"], "summary");
  EXPECT_EQ(log_lines.back()["calls"], 3);
  EXPECT_EQ(log_lines.back()["answered"], 2);
  EXPECT_EQ(log_lines.back()["metering_pulses"], 1);
  EXPECT_EQ(log_lines.back()["anomalies_by_kind"]["open-call"], 1);
}

// A recording whose last line was torn (no line end, and it does not read): every change before
// it is analysed, and one warning names the line; a torn line in the middle is still bad input.
TEST_F(AnalyzeRunTest, ATornLastLineOfARecordingIsLeftOutWithAWarning) {
  std::string text = RecordingOf(kR2Calls);
  files_.Add("torn.rec", text + "10:01:00.12");
  files_.Add("middle.rec", text + "10:01:00.12\n10:02:00.000000 20\n");
  AnalyzeOptions options = Jsonl({"torn.rec"});
  options.system = 1;
  const Ran torn = Run(options);
  EXPECT_EQ(torn.status, kExitComplete);
  EXPECT_TRUE(torn.committed);
  EXPECT_EQ(OfType(JsonLines(torn.out), "change").size(), kR2Calls.size());
  EXPECT_TRUE(torn.errors.starts_with("veltrano-analyze: ")) << torn.errors;
  EXPECT_NE(torn.errors.find("no line end"), std::string::npos) << torn.errors;
  EXPECT_EQ(std::count(torn.errors.begin(), torn.errors.end(), '\n'), 1) << torn.errors;
  options.inputs = {"middle.rec"};
  EXPECT_EQ(Run(options).status, kExitBadInput);
}

TEST_F(AnalyzeRunTest, ChangeLinesHaveTheFieldsOfTheIssueAndParse) {
  files_.Add("cl.rec", RecordingOf(Course{{5, 100}, {1, 100}, {3, 500}} + Dialling("20") +
                                   Course{{12, 100}, {2, 100}}));
  AnalyzeOptions options = Jsonl({"cl.rec"});
  options.system = 2;
  const Ran ran = Run(options);
  ASSERT_EQ(ran.status, kExitComplete) << ran.errors;
  const auto changes = OfType(JsonLines(ran.out), "change");
  ASSERT_FALSE(changes.empty());
  for (const nlohmann::json& change : changes) {
    EXPECT_EQ(change.size(), 5u) << change;
    EXPECT_TRUE(change["time"].is_string());
    EXPECT_TRUE(change["code"].is_number_integer());
    EXPECT_TRUE(change["phase"].is_string());
    EXPECT_TRUE(change["call"].is_null() || change["call"].is_number_integer());
  }
  EXPECT_EQ(changes.front()["call"], nullptr);
  EXPECT_EQ(changes.front()["phase"], "idle");
  EXPECT_EQ(changes[3]["phase"], "pulse");
  EXPECT_EQ(changes[3]["call"], 1);
  const auto calls = OfType(JsonLines(ran.out), "call");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["digits"], "20");
}

TEST_F(AnalyzeRunTest, CsvHasAHeaderAndOneQuotedRowPerChange) {
  files_.Add("RUN1.TXT", LogFileOf(1, Course{{2, 500}, {10, 100}, {13, 100}, {2, 0}}));
  AnalyzeOptions options;
  options.inputs = {"RUN1.TXT"};
  options.format = OutputFormat::kCsv;
  const Ran ran = Run(options);
  ASSERT_EQ(ran.status, kExitComplete) << ran.errors;
  EXPECT_EQ(ran.out,
            "date,time,interval,forward_a,forward_b,backward_a,backward_b,code,line,call,phase,"
            "finding\r\n"
            ",10:00:00.00000,0.00000,1,0,1,0,2,IDLE / RELEASE GUARD,,idle,\r\n"
            ",10:00:00.50000,0.50000,0,0,1,0,10,SEIZURE,1,seizure,\r\n"
            ",10:00:00.60000,0.10000,0,1,0,1,13,,1,seizure,"
            "undefined-code: code 13 has no meaning in this system\r\n"
            ",10:00:00.70000,0.10000,1,0,1,0,2,IDLE / RELEASE GUARD,1,idle,\r\n");
  std::string field;
  AppendCsvField(field, "a \"b\", c");
  EXPECT_EQ(field, "\"a \"\"b\"\", c\"");
}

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
  EXPECT_NE(plain.out.find("calls 3 (answered 2, not answered 1, busy 0, open 1)"),
            std::string::npos);
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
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
  EXPECT_EQ(JsonLines(ran.out).back()["calls"], 0);
}

TEST_F(AnalyzeRunTest, StrictGivesOneWhenAnythingWasFound) {
  files_.Add("clean.rec", RecordingOf(Course{{2, 100}, {10, 100}, {11, 100}, {3, 100}, {2, 0}}));
  // A glitch, and a call open at the end.
  files_.Add("open.rec", RecordingOf(Course{{2, 100}, {10, 5}, {2, 100}, {10, 100}}));
  AnalyzeOptions options = Jsonl({"clean.rec"});
  options.system = 1;
  options.strict = true;
  EXPECT_EQ(Run(options).status, kExitComplete);
  options.inputs = {"clean.rec", "open.rec"};
  const Ran ran = Run(options);
  EXPECT_EQ(ran.status, kExitFindings);
  EXPECT_TRUE(ran.committed);
  const auto calls = OfType(JsonLines(ran.out), "call");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1]["number"], 2);  // numbered on through the inputs
}

// A recording that states its UTC offset: jsonl and csv times carry it (ISO 8601), each the
// local clock's time then, and a call across the end of summer time lasts what it lasted.
TEST_F(AnalyzeRunTest, TimesCarryTheUtcOffsetTheRecordingStates) {
  files_.Add("summer.rec",
             "# veltrano recording\n# port demo\n# date 2026-10-25 +02:00\n"
             "02:59:58.000000 20\n02:59:59.000000 A0\n02:59:59.200000 B0\n"
             "# date 2026-10-25 +01:00\n02:00:01.000000 90\n02:00:05.000000 10\n"
             "02:00:05.300000 20\n");
  AnalyzeOptions options = Jsonl({"summer.rec"});
  options.system = 1;
  const Ran ran = Run(options);
  ASSERT_EQ(ran.status, kExitComplete) << ran.errors;
  const auto lines = JsonLines(ran.out);
  const auto calls = OfType(lines, "call");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["start"], "2026-10-25T02:59:59.000000+02:00");
  EXPECT_EQ(calls[0]["end"], "2026-10-25T02:00:05.300000+01:00");
  EXPECT_EQ(calls[0]["duration_ms"], 6300.0);
  EXPECT_EQ(calls[0]["answer_ms"], 2000.0);
  EXPECT_EQ(OfType(lines, "change")[4]["time"], "2026-10-25T02:00:05.000000+01:00");

  options.format = OutputFormat::kCsv;
  const Ran csv = Run(options);
  ASSERT_EQ(csv.status, kExitComplete) << csv.errors;
  EXPECT_NE(csv.out.find("\r\n2026-10-25,02:59:59.000000+02:00,1.000000,"), std::string::npos)
      << csv.out;
  EXPECT_NE(csv.out.find("\r\n2026-10-25,02:00:01.000000+01:00,1.800000,"), std::string::npos)
      << csv.out;
}

// The day files of a trunk, given in order, are one timeline: a call over midnight is one call,
// not an open call and a line in phase unknown. A file that does not go on from the one before
// (an earlier time) begins a timeline of its own.
TEST_F(AnalyzeRunTest, DayFilesInOrderAreOneTimeline) {
  const std::string header = "# veltrano recording\n# port demo\n";
  files_.Add("2026-03-01.trace", header +
                                     "# date 2026-03-01\n# start 23:59:00.000000\n"
                                     "23:59:00.000000 20\n23:59:50.000000 A0\n"
                                     "23:59:50.100000 B0\n23:59:55.000000 90\n");
  files_.Add("2026-03-02.trace", header +
                                     "# date 2026-03-02\n00:00:10.000000 10\n"
                                     "00:00:10.300000 20\n00:00:20.000000 A0\n");
  AnalyzeOptions options = Jsonl({"2026-03-01.trace", "2026-03-02.trace"});
  options.system = 1;
  const Ran ran = Run(options);
  ASSERT_EQ(ran.status, kExitComplete) << ran.errors;
  const auto lines = JsonLines(ran.out);
  const auto calls = OfType(lines, "call");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["open"], false);
  EXPECT_EQ(calls[0]["answered"], true);
  EXPECT_EQ(calls[0]["cleared_by"], "A");
  EXPECT_EQ(calls[0]["end"], "2026-03-02T00:00:10.300000");
  EXPECT_EQ(calls[0]["duration_ms"], 20300.0);
  EXPECT_EQ(calls[1]["open"], true);  // the second day's own call, open at the end
  EXPECT_EQ(lines.back()["anomalies"], 1);
  EXPECT_EQ(lines.back()["calls"], 2);

  // In the wrong order: two timelines, the first day's call open at its end.
  options.inputs = {"2026-03-02.trace", "2026-03-01.trace"};
  const auto apart = OfType(JsonLines(Run(options).out), "call");
  ASSERT_EQ(apart.size(), 2u);
  EXPECT_EQ(apart[0]["open"], true);
  EXPECT_EQ(apart[1]["open"], true);
}

// A folder of day files (veltrano-record --daily) is its day files in the order of their days,
// its other entries passed over: one timeline, each object naming its day file. Followed, the
// folder, or one of its day files, goes on into each next day's file and gives the same.
class DayFolderTest : public AnalyzeRunTest {
 protected:
  void SetUp() override {
    const std::string header = "# veltrano recording\n# port demo\n";
    const std::pair<std::string, std::string> days[] = {
        {"trunk/2026-03-01.trace", header + "# date 2026-03-01\n# start 23:59:00.000000\n"
                                            "23:59:00.000000 20\n23:59:50.000000 A0\n"
                                            "23:59:50.100000 B0\n23:59:55.000000 90\n"},
        {"trunk/2026-03-02.trace", header + "# date 2026-03-02\n00:00:10.000000 10\n"
                                            "00:00:10.300000 20\n00:00:20.000000 A0\n"},
        {"trunk/notes.txt", "not a day file\n"}};
    folders_.Folder("trunk");
    for (const auto& [path, text] : days) {
      folders_.Append(path, text);
      files_.Add(path, text);
    }
  }
  AnalyzeOptions Options(std::vector<std::string> inputs, bool follow = false) {
    AnalyzeOptions options = Jsonl(std::move(inputs));
    options.system = 1;
    options.follow = follow;
    return options;
  }
  MemoryFollowedFiles folders_;
};

TEST_F(DayFolderTest, AFolderIsItsDayFilesInOrderFollowedOrNot) {
  const Ran given = Run(Options({"trunk/2026-03-01.trace", "trunk/2026-03-02.trace"}), &folders_);
  ASSERT_EQ(given.status, kExitComplete) << given.errors;
  const auto calls = OfType(JsonLines(given.out), "call");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["open"], false);  // over midnight, one call
  EXPECT_EQ(calls[0]["input"], "trunk/2026-03-02.trace");
  struct Case {
    std::string name;
    AnalyzeOptions options;
  };
  for (const Case& run :
       {Case{"folder", Options({"trunk"})}, Case{"folder followed", Options({"trunk"}, true)},
        Case{"first day followed", Options({"trunk/2026-03-01.trace"}, true)}}) {
    SCOPED_TRACE(run.name);
    const Ran ran = Run(run.options, &folders_);
    ASSERT_EQ(ran.status, kExitComplete) << ran.errors;
    EXPECT_EQ(ran.out, given.out);
    EXPECT_EQ(ran.errors, "");
  }
  // Not followed, a day file is itself alone.
  const Ran alone = Run(Options({"trunk/2026-03-01.trace"}), &folders_);
  EXPECT_EQ(OfType(JsonLines(alone.out), "call").at(0)["open"], true);
  // A change that the next day's first change decides belongs to the day before.
  const auto changes = OfType(JsonLines(given.out), "change");
  ASSERT_GE(changes.size(), 4u);
  EXPECT_EQ(changes[3]["phase"], "answer");
  EXPECT_EQ(changes[3]["input"], "trunk/2026-03-01.trace");
}

TEST_F(DayFolderTest, AFolderWithoutDayFilesOrDumpedAsOneInputIsRefused) {
  folders_.Folder("empty");
  const Ran empty = Run(Options({"empty"}), &folders_);
  EXPECT_EQ(empty.status, kExitBadInput);
  EXPECT_EQ(empty.errors,
            "veltrano-analyze: empty: a folder without day files (YYYY-MM-DD.trace, as "
            "veltrano-record --daily writes them); give a recording or a folder of day files\n");
  EXPECT_FALSE(empty.committed);
  AnalyzeOptions vcd = Options({"trunk"});
  vcd.format = OutputFormat::kVcd;
  const Ran dumped = Run(vcd, &folders_);
  EXPECT_EQ(dumped.status, kExitBadInput);
  EXPECT_EQ(dumped.errors,
            "veltrano-analyze: trunk: a folder of day files is several inputs, and --format vcd "
            "dumps one; give one FILE\n");
}

// Followed, a path that is not there yet (a folder, or one without a day file) is said once in
// one line and waited for; a stop during the wait ends the run as at the end of an input.
TEST_F(DayFolderTest, AFollowedPathNotThereYetIsSaidOnceAndWaitedFor) {
  const Ran whole = Run(Options({"trunk"}), &folders_);
  folders_.Remove("trunk");
  MemoryFollowedFiles later;
  files_.meanwhile = [&] {
    if (files_.waited.size() == 1) later.Folder("new");  // the folder, still empty
    if (files_.waited.size() == 2) {
      for (const std::string day : {"2026-03-01.trace", "2026-03-02.trace"}) {
        later.Append("new/" + day, folders_.Read("trunk/" + day, 0, 1 << 20));
        files_.Add("new/" + day, folders_.Read("trunk/" + day, 0, 1 << 20));
      }
    }
  };
  const Ran ran = Run(Options({"new"}, true), &later);
  ASSERT_EQ(ran.status, kExitComplete) << ran.errors;
  // The folder, its first day file, and the day after the last, where the stop came.
  EXPECT_EQ(files_.waited, (std::vector<std::string>{"new", "new", "new"}));
  EXPECT_EQ(ran.errors, "veltrano-analyze: new: not there yet; following it once it appears\n");
  std::string expected = whole.out;
  for (std::size_t at; (at = expected.find("trunk/")) != std::string::npos;) {
    expected.replace(at, 6, "new/");
  }
  EXPECT_EQ(ran.out, expected);

  // Stopped while it waits: no output but the summary of nothing, and exit 0.
  files_.meanwhile = {};
  files_.waited.clear();
  MemoryFollowedFiles none;
  none.Folder("quiet");
  const Ran stopped = Run(Options({"quiet"}, true), &none);
  EXPECT_EQ(stopped.status, kExitComplete) << stopped.errors;
  EXPECT_EQ(stopped.errors,
            "veltrano-analyze: quiet: no day file yet; following the first once it appears\n");
  const auto lines = JsonLines(stopped.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["changes"], 0);
}

// --call, --from/--to and --findings-only choose what every format shows; the summary stays
// the whole input's. calls-csv has a row per call with the fields of the jsonl call object.
TEST_F(AnalyzeRunTest, TheSelectionChoosesWhatEachFormatShows) {
  // Call 1 from 10:00:01 (answered, a 5 ms glitch), call 2 from 10:00:09.
  files_.Add("two.rec", RecordingOf(Course{{2, 1000},
                                           {10, 150},
                                           {11, 2000},
                                           {9, 1000},
                                           {8, 5},
                                           {9, 1000},
                                           {1, 300},
                                           {2, 4000},
                                           {10, 100},
                                           {2, 0}}));
  struct Case {
    const char* name;
    std::optional<int> call;
    std::string from;
    std::string to;
    bool findings_only;
    std::vector<std::string> types;  // of the jsonl objects, in order
  };
  const std::vector<Case> cases = {
      {"call 2", 2, "", "", false, {"change", "change", "call", "summary"}},
      {"from 10:00:08",
       std::nullopt,
       "10:00:08",
       "",
       false,
       {"change", "change", "call", "summary"}},
      // The glitch and the rest of the answer, in call 1: the call too.
      {"a window in call 1",
       std::nullopt,
       "10:00:04.1",
       "10:00:04.2",
       false,
       {"change", "anomaly", "change", "call", "summary"}},
      {"findings only", std::nullopt, "", "", true, {"anomaly", "summary"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalyzeOptions options = Jsonl({"two.rec"});
    options.system = 1;
    options.call = c.call;
    options.from = c.from;
    options.to = c.to;
    options.findings_only = c.findings_only;
    const Ran ran = Run(options);
    ASSERT_EQ(ran.status, kExitComplete) << ran.errors;
    std::vector<std::string> types;
    for (const nlohmann::json& line : JsonLines(ran.out)) types.push_back(line["type"]);
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(JsonLines(ran.out).back()["calls"], 2);
  }
  AnalyzeOptions options = Jsonl({"two.rec"});
  options.system = 1;
  options.format = OutputFormat::kCsv;
  options.call = 1;
  const Ran csv = Run(options);
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 1 + 7);  // the header, 7 changes
  options.format = OutputFormat::kCallsCsv;
  options.call.reset();
  const Ran calls = Run(options);
  ASSERT_EQ(calls.status, kExitComplete) << calls.errors;
  EXPECT_EQ(calls.out,
            "number,system,start,end,open,answered,busy,forced_release,digits,metering_pulses,"
            "cleared_by,seizure_ack_ms,answer_ms,conversation_ms,release_guard_ms,duration_ms,"
            "findings\r\n"
            "1,1,2026-03-01T10:00:01.000000,2026-03-01T10:00:05.455000,false,true,false,false,,0,"
            "A,150.0,2150.0,2005.0,300.0,4455.0,1\r\n"
            "2,1,2026-03-01T10:00:09.455000,2026-03-01T10:00:09.555000,false,false,false,false,,"
            "0,A,,,0.0,,100.0,0\r\n");
}

// Several inputs: every object and row names the input it came from (the summary is of all).
TEST_F(AnalyzeRunTest, SeveralInputsNameTheirInputInEveryObjectAndRow) {
  const Course course = {{2, 100}, {10, 100}, {11, 100}, {3, 100}, {2, 0}};
  files_.Add("a,1.rec", RecordingOf(course));
  files_.Add("b\"2.rec", RecordingOf(course));
  AnalyzeOptions options = Jsonl({"a,1.rec", "b\"2.rec"});
  options.system = 1;
  const auto lines = JsonLines(Run(options).out);
  ASSERT_EQ(lines.size(), 2u * (5 + 1) + 1);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["input"], i < 6 ? "a,1.rec" : "b\"2.rec") << lines[i].dump();
  }
  EXPECT_FALSE(lines.back().contains("input"));
  options.format = OutputFormat::kCsv;
  const std::string csv = Run(options).out;
  EXPECT_NE(csv.find(",finding,input\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",idle,,\"a,1.rec\"\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",idle,,\"b\"\"2.rec\"\r\n"), std::string::npos) << csv;
  options.format = OutputFormat::kCallsCsv;
  const std::string calls = Run(options).out;
  EXPECT_NE(calls.find(",findings,input\r\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find(",0,\"a,1.rec\"\r\n"), std::string::npos) << calls;
  // One input: no such field.
  options.inputs = {"a,1.rec"};
  EXPECT_EQ(Run(options).out.find("input"), std::string::npos);
}

TEST_F(AnalyzeRunTest, AnOpenCallAtTheEndCountsForStrictOnlyWhenAsked) {
  files_.Add("open.rec", RecordingOf(Course{{2, 100}, {10, 100}, {11, 100}, {9, 100}}));
  AnalyzeOptions options = Jsonl({"open.rec"});
  options.system = 1;
  options.strict = true;
  const Ran ran = Run(options);
  EXPECT_EQ(ran.status, kExitComplete) << ran.errors;
  EXPECT_EQ(JsonLines(ran.out).back()["anomalies_by_kind"]["open-call"], 1);
  options.count_open = true;
  EXPECT_EQ(Run(options).status, kExitFindings);
  options.strict = false;
  const Ran refused = Run(options);
  EXPECT_EQ(refused.status, kExitBadInput);
  EXPECT_EQ(refused.errors, "veltrano-analyze: --count-open is for --strict\n");
}

// A file name is outside text: in a dump's comment no "$end" of it can end the comment (and
// declare a wire of its own), in a diagram a name that is not UTF-8 is drawn all the same, and
// in the report no control of it reaches the terminal.
TEST_F(AnalyzeRunTest, AFileNameNeverActsInAnOutput) {
  const std::string evil = "x $end $var wire 1 ! evil $end";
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
  EXPECT_EQ(vars, 4u) << dump.out.substr(0, 400);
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
  for (const auto& [us, code] : {std::pair{0, 5},
                                 {1'000'000, 1},
                                 {1'100'000, 3},
                                 {1'100'300, 7},
                                 {1'200'000, 3},
                                 {1'200'400, 7},
                                 {2'000'000, 5}}) {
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

TEST_F(AnalyzeRunTest, LimitsAreListedWithTheirBasisAndSet) {
  AnalyzeOptions options;
  options.show_limits = true;
  options.limits = {"glitch=8ms", "seizure-ack=2s"};
  const Ran ran = Run(options);
  ASSERT_EQ(ran.status, kExitComplete);
  for (const LimitInfo& info : LimitTable()) {
    EXPECT_NE(ran.out.find("  " + std::string(info.name) + " = "), std::string::npos);
    EXPECT_NE(ran.out.find(std::string(info.basis)), std::string::npos);
  }
  EXPECT_NE(ran.out.find("glitch = 8 ms (default 15 ms)"), std::string::npos);
  EXPECT_NE(ran.out.find("seizure-ack = 2000 ms (default 1000 ms)"), std::string::npos);
  EXPECT_NE(ran.out.find("release-guard = 2000 ms\n"), std::string::npos);
}

// Under a variant whose defaults differ, --limits lists its values; what the user set still wins.
TEST_F(AnalyzeRunTest, LimitsAreListedUnderTheVariantChosen) {
  AnalyzeOptions options;
  options.show_limits = true;
  options.system = LoadVariant("slow.json", R"({"name": "r2-slow-limits", "varies": "r2",
      "limits": ["seizure-ack=2500", "release-guard=3s"]})");
  options.limits = {"release-guard=500"};
  const Ran ran = Run(options);
  ASSERT_EQ(ran.status, kExitComplete);
  EXPECT_NE(ran.out.find("seizure-ack = 2500 ms (default 1000 ms)"), std::string::npos);
  EXPECT_NE(ran.out.find("release-guard = 500 ms (default 2000 ms)"), std::string::npos);
  EXPECT_NE(ran.out.find("glitch = 15 ms\n"), std::string::npos);
}

// A minimum the user sets above the maximum a variant sets is refused as one of the user's own.
TEST_F(AnalyzeRunTest, LimitsOutOfRangeWithTheVariantsAreRefused) {
  AnalyzeOptions options;
  options.inputs = {"a.trace"};
  options.system = LoadVariant("slow.json", R"({"name": "cl-short-breaks", "varies": "cl",
      "limits": ["break-max=50"]})");
  options.limits = {"break-min=60"};
  const Ran ran = Run(options);
  EXPECT_EQ(ran.status, kExitBadInput);
  EXPECT_NE(ran.errors.find("break-min 60 ms is above break-max 50 ms"), std::string::npos)
      << ran.errors;
}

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
  for (const char* bad : {"glitch", "glitsch=20", "glitch=", "glitch=-1", "glitch=20 ms",
                          "glitch=abc", "glitch=nan", "=20"}) {
    EXPECT_THROW(limits.Apply(bad), AnalysisError) << bad;
  }
}

struct BadInputCase {
  const char* name;
  std::string text;
  std::optional<SignallingType> system;
  std::string message;  // the whole line on standard error
};
void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

std::string Headings(SignallingType system) {
  return std::string(kHeading1) + "\r\n" + std::string(kHeading2) + "\r\n" +
         std::string(kHeading3) + std::string(Title(system)) + "\r\n\r\n";
}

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

class BadInputTest : public AnalyzeRunTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInputTest, GetsOneLineAndNoOutput) {
  const BadInputCase& c = GetParam();
  // Good input first: what it gave must not appear either.
  files_.Add("good.rec", RecordingOf(Course{{2, 100}, {10, 100}, {2, 0}}));
  files_.Add("in.txt", c.text);
  AnalyzeOptions options = Jsonl({"good.rec", "in.txt"});
  options.system = c.system;
  if (!c.system) options.inputs = {"in.txt"};
  const Ran ran = Run(options);
  EXPECT_EQ(ran.status, kExitBadInput);
  EXPECT_EQ(ran.errors, c.message);
  EXPECT_FALSE(ran.committed);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& test) { return std::string(test.param.name); });

// A minimum above its maximum (given, or against the default) leaves no duration between them;
// a dated --from on an input without a date names that, not the form of the time.
TEST_F(AnalyzeRunTest, ImpossibleLimitsAndADateForAnUndatedInputAreRefused) {
  files_.Add("RUN1.TXT", LogFileOf(1, kR2Calls));
  AnalyzeOptions options = Jsonl({"RUN1.TXT"});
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
  options.limits = {"break-min=60", "break-max=60"};
  EXPECT_EQ(Run(options).status, kExitComplete);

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

TEST(LogFileInput, NegativeIntervalWasAwaitedAcrossMidnight) {
  MemoryLineInput files;
  files.Add("RUN1.TXT", Headings(1) +
                            "23:59:59    0.00000           1-0   1-0       IDLE / RELEASE GUARD\r\n"
                            "00:00:00%-86399.50000           0-0   1-0       SEIZURE\r\n");
  const auto reader = files.Open("RUN1.TXT", false);
  const auto input = OpenChangeInput(*reader, "RUN1.TXT", std::nullopt);
  EXPECT_TRUE(input->info().log_file);
  EXPECT_EQ(input->info().system, 1);
  const std::optional<Change> first = input->Next();
  const std::optional<Change> second = input->Next();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->interval, 500'000);
  EXPECT_EQ(second->time - first->time, 500'000);
  EXPECT_EQ(second->code, 10);
  EXPECT_EQ(second->line, 6);
  EXPECT_FALSE(input->Next());
}

}  // namespace
}  // namespace veltrano::analysis
