// SPDX-License-Identifier: GPL-3.0-or-later
// E1 spans through the real programs: a generated capture of two SAToP pseudowires (and the same
// span as two raw E1 files) recorded into a folder, a file a channel, that holds every designed
// call on its channel; the monitor on one channel of the capture writes the same log as a replay
// of that channel's recording; bad input is one line, exit 2, and nothing written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diagram/tools.h"
#include "doubles/e1_streams.h"
#include "e2e/harness.h"
#include "formats/trace.h"
#include "sources/span_port.h"

namespace veltrano::e2e {
namespace {

namespace tools = diagram::testing;
using e1::Direction;
using e1_streams::BuildDirection;

// 2026-12-24 10:00:00 UTC.
constexpr std::int64_t kStartUs = 1'798'106'400'000'000;

class SpanE2eTest : public RunTest {
 protected:
  void SetUp() override {
    courses_ = e1_streams::DesignedCalls();
    forward_ = BuildDirection(courses_, Direction::kForward, e1_streams::kDesignedCallFrames,
                              {.start_octet = 7, .start_bit = 2});
    backward_ = BuildDirection(courses_, Direction::kBackward, e1_streams::kDesignedCallFrames);
    e1_streams::SatopDesign design{.start_us = kStartUs};
    design.forward.lost_packets = {20'000};
    design.backward.swapped_packets = {30'000};
    WriteBytes(Capture(), e1_streams::BuildSatopPcap(forward_, backward_, design));
  }
  std::filesystem::path Capture() const { return drive_.base() / "span.pcap"; }
  std::filesystem::path Folder(const std::string& name) const {
    const auto folder = drive_.base() / name;
    std::filesystem::create_directories(folder);
    return folder;
  }
  tools::ToolRun Record(const std::string& port, const std::filesystem::path& folder) {
    return tools::RunTool(scratch_, std::string(VELTRANO_RECORD_BINARY) + " --port '" + port +
                                        "' '" + folder.string() + "'");
  }
  // The local YYYY-MM-DDTHH:MM:SS of the capture's start, for e1raw's start=.
  static std::string LocalStart() {
    const std::time_t seconds = kStartUs / 1'000'000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
  }

  std::vector<e1_streams::ChannelCourse> courses_;
  std::vector<std::uint8_t> forward_, backward_;
  tools::ScratchFolder scratch_;
};

// Each designed change on its channel, in order, within a multiframe (and a frame) of its time.
void ExpectRecordedCourse(const e1_streams::ChannelCourse& course, const std::string& trace) {
  const std::vector<Observation> events = ParseTrace(trace, "channel");
  ASSERT_EQ(events.size(), course.changes.size()) << "channel " << course.channel;
  const std::int64_t start = LocalTraceTime(kStartUs);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(StatusByte(events[i]), course.changes[i].status) << course.channel << " #" << i;
    if (i == 0) continue;  // the value the channel stood at when its bits were first known
    const std::int64_t late = events[i].time - start - course.changes[i].at_us;
    EXPECT_GE(late, -125) << course.channel << " #" << i;
    EXPECT_LE(late, 2'125 + 125) << course.channel << " #" << i;
  }
}

TEST_F(SpanE2eTest, TheRecorderFolderHoldsEveryDesignedCallOnItsChannel) {
  const auto folder = Folder("satop");
  const tools::ToolRun run = Record("satop:" + Capture().string(), folder);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "veltrano-record: " + Capture().string() +
                         ": forward is UDP port 50000 (the lower), backward UDP port 50002\n");
  for (const auto& course : courses_) {
    char name[16];
    std::snprintf(name, sizeof name, "ch%02d.trace", course.channel);
    const std::string trace = ReadBytes(folder / name).value_or("");
    EXPECT_THAT(trace,
                testing::StartsWith("# veltrano recording\n# port satop:" + Capture().string() +
                                    ",channel=" + std::to_string(course.channel) + "\n# date "));
    ExpectRecordedCourse(course, trace);
  }
  // An idle channel: one event, idle.
  EXPECT_EQ(ParseTrace(ReadBytes(folder / "ch02.trace").value_or(""), "ch02").size(), 1u);
  const std::string events = ReadBytes(folder / "span.events").value_or("");
  EXPECT_THAT(events, testing::StartsWith("# veltrano span events\n# port satop:"));
  EXPECT_THAT(events, testing::HasSubstr(" packets-lost forward 1\n"));
  EXPECT_THAT(events, testing::HasSubstr(" packets-reordered backward 1\n"));
  EXPECT_THAT(events, testing::HasSubstr(" frame-alignment-lost forward raised\n"));
  EXPECT_THAT(events, testing::HasSubstr(" frame-alignment-lost forward cleared\n"));

  // The same span as two raw files gives the same channels.
  WriteBytes(drive_.base() / "f.e1",
             std::string(reinterpret_cast<const char*>(forward_.data()), forward_.size()));
  WriteBytes(drive_.base() / "b.e1",
             std::string(reinterpret_cast<const char*>(backward_.data()), backward_.size()));
  const auto raw = Folder("raw");
  const tools::ToolRun raw_run =
      Record("e1raw:" + (drive_.base() / "f.e1").string() + "," +
                 (drive_.base() / "b.e1").string() + ",start=" + LocalStart(),
             raw);
  ASSERT_EQ(raw_run.status, 0) << raw_run.err;
  for (const auto& course : courses_) {
    char name[16];
    std::snprintf(name, sizeof name, "ch%02d.trace", course.channel);
    ExpectRecordedCourse(course, ReadBytes(raw / name).value_or(""));
  }
}

// --daily on a span: each channel a folder of day files, cut at the midnight of the capture's own
// times (the clock of the run plays no part); span.events one file with a date line at the day
// crossed. A channel's day files analysed in order give its call over midnight as one call, and
// a second run appends to the day files instead of refusing them.
TEST_F(SpanE2eTest, DailyRecordingCutsEachChannelAtTheCapturesMidnight) {
  // 2026-12-24 23:59:30 UTC: the calls of channels 1 and 17 go on past midnight.
  constexpr std::int64_t kBeforeMidnightUs = 1'798'156'770'000'000;
  e1_streams::SatopDesign design{.start_us = kBeforeMidnightUs};
  design.forward.lost_packets = {20'000, 40'000};  // one loss each day
  const auto capture = drive_.base() / "midnight.pcap";
  WriteBytes(capture, e1_streams::BuildSatopPcap(forward_, backward_, design));
  const auto folder = Folder("daily");
  const std::string record = "TZ=UTC " + std::string(VELTRANO_RECORD_BINARY) +
                             " --daily --port 'satop:" + capture.string() + "' '" +
                             folder.string() + "'";
  const tools::ToolRun run = tools::RunTool(scratch_, record);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto first_day = std::filesystem::path("2026-12-24.trace");
  const auto second_day = std::filesystem::path("2026-12-25.trace");
  for (int channel = 1; channel <= 30; ++channel) {
    char name[8];
    std::snprintf(name, sizeof name, "ch%02d", channel);
    SCOPED_TRACE(name);
    const bool busy = channel == 1 || channel == 17;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / name / first_day));
    EXPECT_EQ(std::filesystem::exists(folder / name / second_day), busy);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / name),
                            std::filesystem::directory_iterator()),
              busy ? 2 : 1);
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "ch01.trace"));
  // The second day's file begins with its own header, and the two days hold the course.
  const std::string day1 = ReadBytes(folder / "ch01" / first_day).value_or("");
  const std::string day2 = ReadBytes(folder / "ch01" / second_day).value_or("");
  EXPECT_THAT(day2, testing::StartsWith("# veltrano recording\n# port satop:" + capture.string() +
                                        ",channel=1\n# date 2026-12-25 +00:00\n"));
  std::vector<int> values;
  for (const std::string* day : {&day1, &day2}) {
    for (const Observation& event : ParseTrace(*day, "ch01")) values.push_back(StatusByte(event));
  }
  std::vector<int> designed;
  for (const auto& change : courses_[0].changes) designed.push_back(change.status);
  EXPECT_EQ(values, designed);
  // span.events: one file, both losses, the second after the date line of the new day.
  const std::string events = ReadBytes(folder / "span.events").value_or("");
  const auto date = events.find("\n# date 2026-12-25");
  ASSERT_NE(date, std::string::npos) << events;
  EXPECT_NE(events.rfind(" packets-lost forward 1\n", date), std::string::npos) << events;
  EXPECT_NE(events.find(" packets-lost forward 1\n", date), std::string::npos) << events;

  // The analysis of the channel's two days: one call, from the first day to the second.
  const tools::ToolRun analysis = tools::RunTool(
      scratch_, std::string(VELTRANO_ANALYZE_BINARY) + " --system 1 --format calls-csv '" +
                    (folder / "ch01" / first_day).string() + "' '" +
                    (folder / "ch01" / second_day).string() + "'");
  ASSERT_EQ(analysis.status, 0) << analysis.err;
  EXPECT_EQ(std::count(analysis.out.begin(), analysis.out.end(), '\n'), 2) << analysis.out;
  EXPECT_THAT(analysis.out, testing::HasSubstr(",2026-12-24T23:59:33."));
  EXPECT_THAT(analysis.out, testing::HasSubstr(",2026-12-25T00:00:45."));

  // A second run goes after what the day files hold.
  ASSERT_EQ(tools::RunTool(scratch_, record).status, 0);
  const std::string again = ReadBytes(folder / "ch01" / second_day).value_or("");
  EXPECT_TRUE(again.starts_with(day2));
  EXPECT_GT(again.size(), day2.size());
  EXPECT_TRUE(ReadBytes(folder / "span.events").value_or("").starts_with(events));
}

// The calls of the analysis of a recording, as JSON objects.
std::vector<nlohmann::json> CallsOf(tools::ScratchFolder& scratch, const std::string& file) {
  const tools::ToolRun run = tools::RunTool(
      scratch, std::string(VELTRANO_ANALYZE_BINARY) + " --system 1 --format jsonl '" + file + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<nlohmann::json> calls;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (!parsed.is_discarded() && parsed["type"] == "call") calls.push_back(parsed);
  }
  return calls;
}

// The recorder's folder analysed channel by channel: the calls of the example trace on its two
// channels, as the trace itself gives them (durations within the multiframe's 2 ms).
TEST_F(SpanE2eTest, TheAnalysisOfTheRecordedChannelsGivesTheDesignedCalls) {
  const auto folder = Folder("satop");
  ASSERT_EQ(Record("satop:" + Capture().string(), folder).status, 0);
  const auto designed = CallsOf(scratch_, std::string(VELTRANO_EXAMPLES) + "/r2-call.trace");
  ASSERT_EQ(designed.size(), 1u);
  for (const char* channel : {"ch01.trace", "ch17.trace"}) {
    SCOPED_TRACE(channel);
    const auto calls = CallsOf(scratch_, (folder / channel).string());
    ASSERT_EQ(calls.size(), 1u);
    for (const auto& [key, value] : designed[0].items()) {
      if (key == "time" || key == "start" || key == "end" || key == "input") continue;
      ASSERT_TRUE(calls[0].contains(key)) << key;
      if (key.ends_with("_ms") && value.is_number()) {
        EXPECT_NEAR(calls[0][key].get<double>(), value.get<double>(), 2.25) << key;
      } else {
        EXPECT_EQ(calls[0][key], value) << key;
      }
    }
  }
  // The short call of channel 30: seized, acknowledged, cleared forward before an answer.
  const auto short_calls = CallsOf(scratch_, (folder / "ch30.trace").string());
  ASSERT_EQ(short_calls.size(), 1u);
  EXPECT_EQ(short_calls[0]["answered"], false);
  EXPECT_TRUE(CallsOf(scratch_, (folder / "ch05.trace").string()).empty());
}

// The capture analysed at once, every channel its own input: the example call on channels 1 and
// 17 as the trace gives it, each object carrying its channel; channel=N restricts to one.
TEST_F(SpanE2eTest, TheAnalysisOfTheCaptureGivesEveryDesignedCallOnItsChannel) {
  const auto designed = CallsOf(scratch_, std::string(VELTRANO_EXAMPLES) + "/r2-call.trace");
  ASSERT_EQ(designed.size(), 1u);
  const auto calls = CallsOf(scratch_, Capture().string());
  ASSERT_EQ(calls.size(), 3u);
  std::vector<int> channels;
  for (const auto& call : calls) channels.push_back(call["channel"].get<int>());
  EXPECT_EQ(channels, (std::vector<int>{1, 17, 30}));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i]["answered"], true);
    EXPECT_EQ(calls[i]["metering_pulses"], designed[0]["metering_pulses"]);
    EXPECT_NEAR(calls[i]["duration_ms"].get<double>(), designed[0]["duration_ms"].get<double>(),
                2.25);
  }
  const tools::ToolRun one = tools::RunTool(
      scratch_, std::string(VELTRANO_ANALYZE_BINARY) + " --system 1 --format jsonl --port 'satop:" +
                    Capture().string() + ",channel=17'");
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out.find("\"channel\":1,"), std::string::npos);
  EXPECT_NE(one.out.find("\"channel\":17}"), std::string::npos);
  // The span's alarms: findings of kind line-alarm, before the channels.
  const tools::ToolRun all =
      tools::RunTool(scratch_, std::string(VELTRANO_ANALYZE_BINARY) +
                                   " --system 1 --format jsonl '" + Capture().string() + "'");
  EXPECT_NE(all.out.find(R"("kind":"line-alarm","text":"packets-lost forward 1")"),
            std::string::npos)
      << all.out.substr(0, 2000);
  EXPECT_NE(all.out.find(R"("kind":"line-alarm","text":"frame-alignment-lost forward raised")"),
            std::string::npos);
  EXPECT_NE(all.out.find(R"("line-alarm":)"), std::string::npos);  // counted in the summary
  const tools::ToolRun untitled = tools::RunTool(
      scratch_, std::string(VELTRANO_ANALYZE_BINARY) + " '" + Capture().string() + "'");
  EXPECT_EQ(untitled.status, 2);
  EXPECT_EQ(untitled.err, "veltrano-analyze: " + Capture().string() +
                              ": a span carries no title; give --system 1, 2 or 3\n");
}

// The CSV outputs of a span name each row's channel in a last column; the report is a block for
// each channel with calls and one line for each channel that stayed idle.
TEST_F(SpanE2eTest, CsvRowsNameTheirChannelAndTheReportHasABlockPerChannelWithCalls) {
  auto analyze = [&](const std::string& format) {
    const tools::ToolRun run =
        tools::RunTool(scratch_, std::string(VELTRANO_ANALYZE_BINARY) + " --system 1 --format " +
                                     format + " '" + Capture().string() + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return std::pair{run.out, lines};
  };
  auto last_field = [](const std::string& row) {
    std::string field = row.substr(row.rfind(',') + 1);
    if (field.ends_with('\r')) field.pop_back();
    return field;
  };
  // A row per change: the channel last; the calls' rows on channels 1, 17 and 30, an idle
  // channel's one row.
  const auto [csv_text, csv] = analyze("csv");
  ASSERT_FALSE(csv.empty());
  EXPECT_EQ(csv[0],
            "date,time,interval,forward_a,forward_b,backward_a,backward_b,code,line,call,phase,"
            "finding,channel\r");
  std::map<std::string, int> rows;
  for (std::size_t i = 1; i < csv.size(); ++i) ++rows[last_field(csv[i])];
  EXPECT_EQ(rows.size(), 30u);
  EXPECT_EQ(rows["2"], 1);
  EXPECT_GT(rows["1"], 10);
  EXPECT_GT(rows["17"], 10);
  // A row per call, the channel last.
  const auto [calls_text, calls] = analyze("calls-csv");
  ASSERT_EQ(calls.size(), 4u) << calls_text;
  EXPECT_TRUE(calls[0].ends_with(",findings,channel\r")) << calls[0];
  EXPECT_EQ(last_field(calls[1]) + last_field(calls[2]) + last_field(calls[3]), "11730");
  // The report: the three channels with calls headed, each idle one a line.
  const auto [report, lines] = analyze("report");
  for (int channel : {1, 17, 30}) {
    EXPECT_THAT(report,
                testing::HasSubstr(Capture().string() + " channel " + std::to_string(channel) +
                                   ": span channel, R2 digital\n\nCall "));
  }
  const auto idle = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.ends_with(": idle, no calls (changes 1)");
  });
  EXPECT_EQ(idle, 27) << report;
  EXPECT_THAT(report, testing::HasSubstr(" channel 29: idle, no calls (changes 1)\n\n" +
                                         Capture().string() + " channel 30: "));
  EXPECT_THAT(report, testing::StartsWith(Capture().string() +
                                          " span: alarms of an E1 span, R2 digital\n\n  ! "));
  EXPECT_THAT(report, testing::HasSubstr("  line-alarm: packets-lost forward 1\n"));
  EXPECT_THAT(report, testing::HasSubstr("\nSummary: changes "));
}

TEST_F(SpanE2eTest, TheMonitorOnOneChannelWritesTheLogOfThatChannelsRecording) {
  const auto folder = Folder("satop");
  ASSERT_EQ(Record("satop:" + Capture().string() + ",channel=1", folder).status, 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "ch02.trace"));
  const std::string ports[] = {"satop:" + Capture().string() + ",channel=1",
                               "replay:" + (folder / "ch01.trace").string()};
  std::optional<std::string> logs[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(ports[i]);
    Start("", [&](RunOptions& options) { options.environment["VELTRANO_PORT"] = ports[i]; });
    const std::string name = "run" + std::to_string(i + 1);
    program().Type(name + "\r1\r");
    // The call's 13 changes: the last one, idle again, on row 23 (the screen has scrolled once).
    const bool shown = program().WaitFor([&] {
      return program().Row(22).find("BLOCKING") != std::string::npos &&
             program().Row(23).ends_with(text::kSys1Code2);
    });
    if (!shown) {
      for (int row = 1; row <= kRows; ++row) ADD_FAILURE() << row << ": " << program().Row(row);
    }
    ASSERT_TRUE(shown);
    program().Type("x");
    ASSERT_EQ(program().WaitExit(), 0);
    logs[i] = Log("RUN" + std::to_string(i + 1) + ".TXT");
    ASSERT_TRUE(logs[i].has_value());
  }
  EXPECT_EQ(logs[0], logs[1]);
}

// The capture's flows found, not named: the monitor says which is forward in one line on
// standard error, at once where that is not the screen's terminal, else only once the terminal
// has been put back at the end, below the closing line (never into the screen). The analysis
// says it too; with the ports named neither says anything.
TEST_F(SpanE2eTest, TheFlowTakenAsForwardIsSaidOutsideTheScreen) {
  const std::string notice =
      Capture().string() + ": forward is UDP port 50000 (the lower), backward UDP port 50002";
  const std::string port = "satop:" + Capture().string() + ",channel=1";
  auto all_rows = [&] {
    std::string rows;
    for (int row = 1; row <= kRows; ++row) rows += program().RowUntrimmed(row);
    return rows;
  };
  // The call's 13 changes shown, the last on row 23.
  auto run_call = [&](const std::string& name) {
    program().Type(name + "\r1\r");
    ASSERT_TRUE(program().WaitFor([&] {
      return program().Row(22).find("BLOCKING") != std::string::npos &&
             program().Row(23).ends_with(text::kSys1Code2);
    })) << program().Screen();
  };
  {
    SCOPED_TRACE("standard error a file");
    const auto errors = drive_.base() / "notice.txt";
    Start("", [&](RunOptions& options) {
      options.environment["VELTRANO_PORT"] = port;
      options.stderr_file = errors;
    });
    run_call("run1");
    EXPECT_EQ(ReadBytes(errors).value_or(""), "veltrano: " + notice + "\n");
    program().Type("x");
    ASSERT_EQ(program().WaitExit(), 0);
    EXPECT_EQ(all_rows().find("forward is"), std::string::npos);
    EXPECT_EQ(ReadBytes(errors).value_or(""), "veltrano: " + notice + "\n");
  }
  {
    SCOPED_TRACE("standard error the terminal");
    Start("", [&](RunOptions& options) { options.environment["VELTRANO_PORT"] = port; });
    run_call("run2");
    EXPECT_EQ(all_rows().find("forward is"), std::string::npos) << program().Screen();
    program().Type("x");
    ASSERT_EQ(program().WaitExit(), 0);
    EXPECT_TRUE(program().WaitFor([&] {
      return all_rows().find("veltrano: " + notice) != std::string::npos;
    })) << program().Screen();
  }
  EXPECT_EQ(Log("RUN1.TXT"), Log("RUN2.TXT"));
  const tools::ToolRun analysis =
      tools::RunTool(scratch_, std::string(VELTRANO_ANALYZE_BINARY) +
                                   " --system 1 --format jsonl '" + Capture().string() + "'");
  EXPECT_EQ(analysis.status, 0);
  EXPECT_EQ(analysis.err, "veltrano-analyze: " + notice + "\n");
  const tools::ToolRun named = tools::RunTool(
      scratch_, std::string(VELTRANO_ANALYZE_BINARY) + " --system 1 --format jsonl --port 'satop:" +
                    Capture().string() + ",fwd=50000,bwd=50002'");
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.err, "");
}

TEST_F(SpanE2eTest, BadInputIsOneLineExit2AndNothingWritten) {
  std::string cut = ReadBytes(Capture()).value_or("");
  cut.resize(cut.size() / 2 + 7);
  WriteBytes(drive_.base() / "cut.pcap", cut);
  WriteBytes(drive_.base() / "zeros.e1", std::string(1 << 20, '\0'));
  WriteBytes(drive_.base() / "other.pcap", e1_streams::BuildOtherTrafficPcap(200, kStartUs));
  const auto b = drive_.base();
  struct Case {
    std::string port;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"satop:" + (b / "cut.pcap").string(), (b / "cut.pcap").string() + ": truncated"},
      {"satop:" + (b / "other.pcap").string(),
       (b / "other.pcap").string() + ": no SAToP packets (UDP with a control word)"},
      {"e1raw:" + (b / "zeros.e1").string() + "," + (b / "zeros.e1").string(),
       (b / "zeros.e1").string() + ": no E1 frames"},
      {"satop:" + Capture().string() + ",channel=31",
       "--port satop:" + Capture().string() +
           ",channel=31: channel \"31\" is not a channel 1 to 30"},
      {"satop:" + (b / "missing.pcap").string(),
       (b / "missing.pcap").string() + ": not a readable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const auto folder = Folder("out");
    const tools::ToolRun run = Record(c.port, folder);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, testing::StartsWith("veltrano-record: " + c.line));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
  // The monitor says the channel is needed, before the screen.
  const auto errors = drive_.base() / "stderr.txt";
  RunOptions options = OptionsFor(drive_, "satop:" + Capture().string());
  options.stderr_file = errors;
  program_ = std::make_unique<Program>(options);
  EXPECT_EQ(program().WaitExit(), 2);
  EXPECT_EQ(ReadBytes(errors).value_or(""),
            "veltrano: VELTRANO_PORT=satop:" + Capture().string() +
                ": the monitor watches one channel of a span; add channel=N (1 to 30)\n");
}

// The live source on a veth pair in a network namespace, fed by tcpreplay, records the same
// channels as the capture file. Root only (and a kernel that lets it make namespaces).
TEST_F(SpanE2eTest, TheLiveSourceRecordsWhatTheFileRecords) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
  if (!tools::HaveTool("tcpreplay") || !tools::HaveTool("ip")) {
    GTEST_SKIP() << "tcpreplay or ip (iproute2) is not installed";
  }
  // A short span: two calls within three seconds.
  const std::vector<e1_streams::ChannelCourse> courses = {
      {4,
       {{0, 0x20},
        {400'000, 0xA0},
        {520'000, 0xB0},
        {900'000, 0x90},
        {2'000'000, 0xB0},
        {2'200'000, 0x30},
        {2'400'000, 0x20}}},
      {21, {{0, 0x20}, {700'000, 0xA0}, {800'000, 0xB0}, {1'500'000, 0x30}, {1'600'000, 0x20}}}};
  const auto forward = BuildDirection(courses, Direction::kForward, 3 * 8000);
  const auto backward = BuildDirection(courses, Direction::kBackward, 3 * 8000);
  const auto capture = drive_.base() / "short.pcap";
  WriteBytes(capture, e1_streams::BuildSatopPcap(forward, backward, {.start_us = kStartUs}));
  const auto from_file = Folder("file");
  ASSERT_EQ(Record("satop:" + capture.string(), from_file).status, 0);

  const std::string ns = "veltrano-e2e-" + std::to_string(::getpid());
  if (std::system(("ip netns add " + ns + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no network namespace can be made here";
  }
  struct Cleanup {
    std::string ns;
    ~Cleanup() { [[maybe_unused]] int ignored = std::system(("ip netns del " + ns).c_str()); }
  } cleanup{ns};
  const std::string in_ns = "ip netns exec " + ns + " ";
  ASSERT_EQ(std::system(("ip -n " + ns + " link add va type veth peer name vb && ip -n " + ns +
                         " link set va up && ip -n " + ns + " link set vb up")
                            .c_str()),
            0);
  const auto live = Folder("live");
  const pid_t recorder = ::fork();
  if (recorder == 0) {
    const std::string command = in_ns + "'" + VELTRANO_RECORD_BINARY +
                                "' --port satop-live:vb,fwd=50000,bwd=50002 '" + live.string() +
                                "' 2>/dev/null";
    ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The recorder makes its files once it reads the interface.
  for (int i = 0; i < 200 && !std::filesystem::exists(live / "span.events"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(std::filesystem::exists(live / "span.events"));
  const tools::ToolRun replay =
      tools::RunTool(scratch_, in_ns + "tcpreplay -q -i va '" + capture.string() + "'");
  EXPECT_EQ(replay.status, 0) << replay.err;
  // Everything sent has been read once the last call's idle shows in its channel.
  for (int i = 0; i < 200; ++i) {
    const std::string trace = ReadBytes(live / "ch04.trace").value_or("");
    if (std::count(trace.begin(), trace.end(), '\n') >= 3 + 7) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(recorder, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(recorder, &status, 0), recorder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The same values on every channel (the times are those of the live run).
  for (int channel = 1; channel <= 30; ++channel) {
    char name[16];
    std::snprintf(name, sizeof name, "ch%02d.trace", channel);
    auto values = [&](const std::filesystem::path& folder) {
      std::vector<int> out;
      for (const Observation& e : ParseTrace(ReadBytes(folder / name).value_or(""), name)) {
        out.push_back(StatusByte(e));
      }
      return out;
    };
    EXPECT_EQ(values(live), values(from_file)) << name;
  }
}

}  // namespace
}  // namespace veltrano::e2e
