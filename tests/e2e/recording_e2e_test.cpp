// SPDX-License-Identifier: GPL-3.0-or-later
// Recording the port: the monitor with VELTRANO_RECORD, whose recording replays to the records
// of the run and keeps every change that reached the screen even when the process is killed;
// and the unattended recorder veltrano-record, stopped by a signal, refusing what it cannot use.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "formats/trace.h"

namespace veltrano::e2e {
namespace {

constexpr int kHeadingLines = 4;
constexpr std::uint8_t kSignallingMask = 0xF0;

std::vector<std::string> Lines(std::string_view text, std::string_view end = "\n") {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = text.find(end, at);
    if (next == std::string_view::npos) next = text.size();
    lines.emplace_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

// The events of a recording file, parsed as the monitor's replay parses it.
std::vector<Observation> Events(const std::filesystem::path& path) {
  return ParseTrace(ReadBytes(path).value_or(""), path.string());
}

// The bits of a code-table line, "fa-fb   ba-bb", as the status byte the port presents for them.
std::uint8_t StatusOfBits(const std::smatch& bits) {
  auto bit = [&](int i) { return bits[i].str() == "1" ? 1 : 0; };
  return static_cast<std::uint8_t>(((1 - bit(1)) << 7) | (bit(2) << 6) | (bit(3) << 5) |
                                   (bit(4) << 4));
}
const std::regex kCodeBits(R"( {11}([01])-([01])   ([01])-([01]))");

// The changes of the signalling bits a recording holds, as the monitor sees them: masked, the
// same value twice in a row is one change, and the run starts from 0.
std::vector<std::uint8_t> Changes(const std::vector<Observation>& events) {
  std::vector<std::uint8_t> changes;
  std::uint8_t previous = 0;
  for (const Observation& event : events) {
    const auto value = static_cast<std::uint8_t>(StatusByte(event) & kSignallingMask);
    if (value != previous) changes.push_back(value);
    previous = value;
  }
  return changes;
}

class RecordingE2eTest : public RunTest {
 protected:
  std::filesystem::path recording() const { return drive_.base() / "run.trace"; }
  std::string Play(std::string_view trace) const {
    return "play:" + drive_.WriteAside("play.txt", trace).string();
  }
};

struct LogRecord {
  double interval;
  std::string code_line;
};
std::vector<LogRecord> Records(const std::string& log) {
  std::vector<LogRecord> records;
  const std::vector<std::string> lines = Lines(log, "\r\n");
  for (std::size_t i = kHeadingLines; i < lines.size(); ++i) {
    records.push_back({std::stod(lines[i].substr(8, 11)), lines[i].substr(19)});
  }
  return records;
}

// The monitor on a played trace records it; the recording, replayed, gives the same code-table
// lines, with the intervals of the recording's own times to a hundredth. The played intervals
// agree with them as closely as the machine keeps time: a played interval starts when the record
// before it has been written and ends at a clock reading just after the recording stamped the
// change, so the machine's scheduling between those steps shows in it.
TEST_F(RecordingE2eTest, AMonitorRunsRecordingReplaysToItsRecords) {
  // A DayClock reading is cut to whole hundredths and then rounded to single precision, whose
  // grid at 10 o'clock is 2^-8 s: two readings apart differ from the exact span by less than this.
  constexpr double kReadingsAgree = 0.0101 + 1.0 / 256;
  // What a loaded machine may add or take between the recording's stamp and the run's readings
  // (a record written late, the recording's write waited for): seen up to 31 ms under full load.
  constexpr double kSchedulingAllowance = 0.05;
  // The first change comes 3 s after the start, so that the dialogue is over before it even on a
  // loaded machine: the capture's first read must see the first event.
  RunOptions options = OptionsFor(drive_, Play("10:00:00.00 20\n"
                                               "10:00:03.00 A0\n"
                                               "10:00:03.13 B0\n"
                                               "10:00:03.50 90\n"
                                               "10:00:03.77 80\n"
                                               "10:00:04.01 90\n"
                                               "10:00:04.38 B0\n"));
  options.environment["VELTRANO_RECORD"] = recording().string();
  program_ = std::make_unique<Program>(options);
  ASSERT_TRUE(program().WaitForRawMode());
  program().Type("run1\r1\r");
  ASSERT_TRUE(program().WaitFor([&] { return program().Row(12 + 6).size() > 0; }))
      << program().Screen();
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  const std::vector<LogRecord> played = Records(Log().value_or(""));
  ASSERT_EQ(played.size(), 7u) << program().Screen();

  const std::string recorded = ReadBytes(recording()).value_or("");
  EXPECT_TRUE(recorded.starts_with("# veltrano recording\n# port " +
                                   options.environment["VELTRANO_PORT"] + "\n# date "))
      << recorded;
  const std::vector<Observation> events = Events(recording());
  ASSERT_EQ(Changes(events).size(), 7u) << recorded;
  ASSERT_EQ(events.size(), 7u) << recorded;

  RunOptions replay = OptionsFor(drive_, "replay:" + recording().string());
  program_ = std::make_unique<Program>(replay);
  ASSERT_TRUE(program().WaitForRawMode());
  program().Type("run2\r1\r");
  ASSERT_TRUE(program().WaitFor([&] { return program().Row(12 + 6).size() > 0; }));
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  const std::vector<LogRecord> replayed = Records(Log("RUN2.TXT").value_or(""));
  ASSERT_EQ(replayed.size(), played.size());
  for (std::size_t i = 0; i < played.size(); ++i) {
    EXPECT_EQ(replayed[i].code_line, played[i].code_line) << "record " << i + 1;
    const double recorded_span =
        i == 0 ? 0.0
               : static_cast<double>(events[i].time - events[i - 1].time) / kMicrosecondsPerSecond;
    EXPECT_LE(std::abs(replayed[i].interval - recorded_span), kReadingsAgree)
        << "record " << i + 1 << ": " << recorded_span << " recorded, " << replayed[i].interval
        << " replayed";
    EXPECT_LE(std::abs(played[i].interval - replayed[i].interval),
              kReadingsAgree + kSchedulingAllowance)
        << "record " << i + 1 << ": " << played[i].interval << " played, " << replayed[i].interval
        << " replayed";
  }
}

// Killed outright in the middle of a capture, the monitor leaves a recording that holds every
// change it showed: the code lines on the screen are the recording's changes, in order, up to
// its last (or the one before, written and not yet shown).
TEST_F(RecordingE2eTest, AKillDuringCaptureLosesNoChangeThatReachedTheScreen) {
  std::string trace;
  unsigned seed = 7;
  std::uint8_t previous = 0;
  for (int i = 0; i < 400; ++i) {
    std::uint8_t value;
    do {
      seed = seed * 1103515245 + 12345;
      value = static_cast<std::uint8_t>(((seed >> 16) & 0x0F) << 4);
    } while (value == previous);
    previous = value;
    const int hundredths = 100 + 4 * i;  // one change every 40 ms after a second
    trace += "10:00:" + std::string(hundredths / 100 < 10 ? "0" : "") +
             std::to_string(hundredths / 100) + "." + (hundredths % 100 < 10 ? "0" : "") +
             std::to_string(hundredths % 100) + " " + "0123456789ABCDEF"[value >> 4] + "0\n";
  }
  RunOptions options = OptionsFor(drive_, Play("10:00:00.00 20\n" + trace));
  options.environment["VELTRANO_RECORD"] = recording().string();
  program_ = std::make_unique<Program>(options);
  ASSERT_TRUE(program().WaitForRawMode());
  program().Type("run1\r1\r");
  // The window full of records (row 24 is the cursor's), then a little longer.
  ASSERT_TRUE(program().WaitFor([&] { return program().Row(kRows - 2).size() > 0; }));
  program().Pump(std::chrono::milliseconds(700));
  program().Signal(SIGKILL);
  ASSERT_EQ(program().WaitExit(), 128 + SIGKILL);
  program().Pump(std::chrono::milliseconds(100));

  std::vector<std::uint8_t> shown;
  for (int row = 1; row < kRows; ++row) {
    const std::string text = program().Row(row);
    std::smatch bits;
    if (std::regex_search(text, bits, kCodeBits)) shown.push_back(StatusOfBits(bits));
  }
  ASSERT_GE(shown.size(), 15u) << program().Screen();
  const std::vector<std::uint8_t> recorded = Changes(Events(recording()));
  auto found = std::search(recorded.begin(), recorded.end(), shown.begin(), shown.end());
  ASSERT_NE(found, recorded.end()) << "the changes on the screen are not in the recording\n"
                                   << program().Screen();
  const auto after = recorded.end() - (found + static_cast<long>(shown.size()));
  EXPECT_LE(after, 1) << "the recording goes on past the screen by " << after << " changes";
}

// A recording is never overwritten, and a file that cannot be made refuses the start too.
TEST_F(RecordingE2eTest, ARecordingFileThatExistsOrCannotBeMadeRefusesTheStart) {
  WriteBytes(recording(), "kept\n");
  for (const std::filesystem::path& path : {recording(), drive_.base() / "missing" / "run.trace"}) {
    RunOptions options = OptionsFor(drive_, "demo");
    options.environment["VELTRANO_RECORD"] = path.string();
    const auto errors = drive_.base() / "stderr.txt";
    options.stderr_file = errors;
    program_ = std::make_unique<Program>(options);
    EXPECT_EQ(program().WaitExit(), 2);
    const std::string message = ReadBytes(errors).value_or("");
    EXPECT_NE(message.find("VELTRANO_RECORD=" + path.string()), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    for (int row = 1; row <= kRows; ++row) EXPECT_EQ(program().Row(row), "") << "row " << row;
  }
  EXPECT_EQ(ReadBytes(recording()), "kept\n");
}

// ---------------------------------------------------------------------------------------------
// veltrano-record

class RecorderE2eTest : public RecordingE2eTest {
 protected:
  RunOptions Recorder(std::vector<std::string> arguments) const {
    RunOptions options = OptionsFor(drive_, "");
    options.environment.erase("VELTRANO_PORT");
    options.binary = VELTRANO_RECORD_BINARY;
    options.arguments = std::move(arguments);
    return options;
  }
  static std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return date;
  }
  const std::string kFiveChanges =
      "10:00:00.00 20\n10:00:00.10 A0\n10:00:00.20 B0\n10:00:00.30 90\n10:00:00.40 80\n";
};

// Stopped by SIGTERM: every event on disk, exit 0, the status line left standing.
TEST_F(RecorderE2eTest, SigtermClosesTheRecordingWithEveryEvent) {
  program_ =
      std::make_unique<Program>(Recorder({"--port", Play(kFiveChanges), recording().string()}));
  ASSERT_TRUE(program().WaitFor([&] {
    return program().Row(1).find("events 5 ") != std::string::npos;
  })) << program().Screen();
  const std::regex status(R"(recording 0:00:0\d  events 5  bits 0-0 0-0  .*run\.trace)");
  EXPECT_TRUE(std::regex_match(program().Row(1), status)) << program().Row(1);
  program().Signal(SIGTERM);
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(program().Cursor(), (Position{2, 1}));
  const std::vector<Observation> events = Events(recording());
  std::vector<int> values;
  for (const Observation& event : events) values.push_back(StatusByte(event));
  EXPECT_EQ(values, (std::vector<int>{0x20, 0xA0, 0xB0, 0x90, 0x80}));
}

// With --daily each day has its file in the folder; a restart appends a new header block to it.
TEST_F(RecorderE2eTest, DailyFilesAreNamedByTheDayAndAppendedToOnRestart) {
  const auto folder = drive_.base() / "days";
  std::filesystem::create_directory(folder);
  for (int run = 1; run <= 2; ++run) {
    program_ = std::make_unique<Program>(
        Recorder({"--daily", "--port", Play(kFiveChanges), folder.string()}));
    ASSERT_TRUE(program().WaitForText("events 5 ")) << program().Screen();
    program().Signal(run == 1 ? SIGINT : SIGHUP);
    ASSERT_EQ(program().WaitExit(), 0);
  }
  const auto day_file = folder / (Today() + ".trace");
  const std::string text = ReadBytes(day_file).value_or("");
  // Each run: the header, its start mark, the events, its stop mark.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * (3 + 1 + 5 + 1)) << text;
  EXPECT_EQ(Lines(text)[10], "# veltrano recording") << text;
  EXPECT_TRUE(Lines(text)[9].starts_with("# stop ")) << text;
  EXPECT_EQ(Events(day_file).size(), 10u);  // both header blocks read as one recording
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(RecorderE2eTest, AppendAddsAHeaderBlockToAnExistingFile) {
  WriteBytes(recording(),
             "# veltrano recording\n# port demo\n# date 2026-01-01\n10:00:00.000000 20\n");
  program_ = std::make_unique<Program>(
      Recorder({"--append", "--port", Play(kFiveChanges), recording().string()}));
  ASSERT_TRUE(program().WaitForText("events 5 "));
  program().Signal(SIGTERM);
  ASSERT_EQ(program().WaitExit(), 0);
  const std::vector<std::string> lines = Lines(ReadBytes(recording()).value_or(""));
  // The run before ended with an event and no stop mark (uncleanly): its stop mark comes first,
  // at the last time it shows; then the header, the start mark, the events and the stop mark.
  ASSERT_EQ(lines.size(), 4u + 1 + 3 + 1 + 5 + 1);
  EXPECT_EQ(lines[3], "10:00:00.000000 20");
  EXPECT_EQ(lines[4], "# stop 10:00:00.000000");
  EXPECT_EQ(lines[5], "# veltrano recording");
  EXPECT_TRUE(lines[8].starts_with("# start ")) << lines[8];
  EXPECT_TRUE(lines.back().starts_with("# stop ")) << lines.back();
}

TEST_F(RecorderE2eTest, HelpPrintsTheUsage) {
  program_ = std::make_unique<Program>(Recorder({"--help"}));
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_TRUE(program().WaitForText("Usage: veltrano-record [OPTIONS] OUTPUT"))
      << program().Screen();
}

// What the recorder cannot use: one line on standard error, exit 2, and no file made.
struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;  // "@file" is a recording that exists, "@dir" a folder
  const char* named;                   // what the line must name
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RecorderRefusalTest : public RecorderE2eTest,
                            public testing::WithParamInterface<RefusalCase> {};

TEST_P(RecorderRefusalTest, OneLineAndExitTwo) {
  const RefusalCase& c = GetParam();
  WriteBytes(recording(), "kept\n");
  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments) {
    if (argument == "@file") {
      arguments.push_back(recording().string());
    } else if (argument == "@dir") {
      arguments.push_back(drive_.base().string());
    } else if (argument == "@missing") {
      arguments.push_back((drive_.base() / "missing" / "x.trace").string());
    } else {
      arguments.push_back(argument);
    }
  }
  RunOptions options = Recorder(arguments);
  const auto errors = drive_.base() / "stderr.txt";
  options.stderr_file = errors;
  program_ = std::make_unique<Program>(options);
  EXPECT_EQ(program().WaitExit(), 2);
  const std::string message = ReadBytes(errors).value_or("");
  EXPECT_NE(message.find(c.named), std::string::npos) << message;
  EXPECT_TRUE(message.starts_with("veltrano-record: ")) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_EQ(ReadBytes(recording()), "kept\n");
  EXPECT_FALSE(std::filesystem::exists(drive_.base() / "missing"));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RecorderRefusalTest,
    testing::Values(
        RefusalCase{"ExistingFile", {"--port", "demo", "@file"}, "--append"},
        RefusalCase{"UncreatableFile", {"--port", "demo", "@missing"}, "missing/x.trace"},
        RefusalCase{"Folder", {"--port", "demo", "@dir"}, "--daily"},
        RefusalCase{"DailyWithoutFolder", {"--daily", "--port", "demo", "@missing"}, "x.trace"},
        // "-" is standard output, one stream, never a folder.
        RefusalCase{"DailyToStandardOutput",
                    {"--daily", "--port", "demo", "-"},
                    "-: standard output holds one recording; --daily"},
        RefusalCase{"SpanToStandardOutput",
                    {"--port", "e1raw:/nonexistent/fwd,/nonexistent/bwd", "-"},
                    "-: standard output holds one recording; a span"},
        RefusalCase{"BadOption", {"--port", "demo", "--weekly", "@file"}, "--weekly"},
        RefusalCase{"NoOutput", {"--port", "demo"}, "OUTPUT"},
        RefusalCase{"BadPort", {"--port", "bogus", "@missing"}, "--port bogus: unknown port"},
        RefusalCase{"MissingTrace",
                    {"--port", "replay:/nonexistent.trace", "@missing"},
                    "/nonexistent.trace"},
        // The file was named by the option, not by the monitor's setting.
        RefusalCase{"MissingTraceNamesTheOption",
                    {"--port", "replay:/nonexistent.trace", "@missing"},
                    "; check the file named in --port\n"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace veltrano::e2e
