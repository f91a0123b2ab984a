// SPDX-License-Identifier: GPL-3.0-or-later
// The real programs with libsigrok: libsigrok's demo device captured into a recording and by
// the monitor, checked against sigrok-cli's own capture of the same device; a recording written
// as a session file, read by sigrok-cli, analysed, replayed and converted back.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "formats/trace.h"
#include "platform/sigrok/sigrok_cli.h"

namespace veltrano::e2e {
namespace {

using veltrano::testing::BinaryChanges;
using veltrano::testing::HaveTool;
using veltrano::testing::RunTool;
using veltrano::testing::ScratchFolder;

// At 10,000 samples a second one sample lasts 1,000,000 / 10,000 = 100 us. DemoChanges asks
// sigrok-cli for the same rate, so the two have to change together, or the recorder's times no
// longer match the sample indexes.
constexpr std::int64_t kDemoSamplePeriodUs = 100;  // the default rate, 10 kHz, on the demo

// Each test sets one of the project's programs against sigrok-cli or against a hand-written trace.
// Files go under drive_, finished command lines run through RunTool in folder_, and the recorder
// and monitor, when they have to be waited for, typed to or signalled, run as program_. Captures
// and traces are both reduced to status bytes with a sample index or a time, and times are
// compared as distances from the first change, so the hour at which a run starts does not matter.
class SigrokE2eTest : public RunTest {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so no test needs its own check
    // for the tool.
    if (!HaveTool("sigrok-cli")) GTEST_SKIP() << "sigrok-cli is not installed";
  }
  RunOptions Options(const char* binary, std::vector<std::string> arguments) const {
    RunOptions options = OptionsFor(drive_, "");
    // The recorder is given its port by --port in the arguments; with the variable removed, the
    // environment holds no second setting beside it.
    options.environment.erase("VELTRANO_PORT");
    options.binary = binary;
    options.arguments = std::move(arguments);
    return options;
  }
  // The changes (sample index, status byte) of sigrok-cli's capture of the demo device's
  // channels D0 to D3 at 10 kHz.
  std::vector<std::pair<std::uint64_t, std::uint8_t>> DemoChanges(int samples) {
    // At 10 kHz, 5000 samples cover half a second of signal.
    const auto run = RunTool(folder_,
                             "sigrok-cli -d demo -C D0,D1,D2,D3 --config samplerate=10k "
                             "--samples " +
                                 std::to_string(samples) + " -O binary");
    // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(run.status, 0) << run.err;
    // The channel numbers are given in the order fa, fb, ba, bb, which become bits 7, 6, 5 and 4
    // of the status byte.
    return BinaryChanges(run.out, {0, 1, 2, 3});
  }
  // The recorder writes to this path and the checks read it, including the check that a refused
  // port leaves no recording behind.
  std::filesystem::path recording() const { return drive_.base() / "run.trace"; }

  ScratchFolder folder_;
};

TEST_F(SigrokE2eTest, TheDemoDeviceIsRecordedChangeByChangeAtItsSampleTimes) {
  program_ = std::make_unique<e2e::Program>(
      Options(VELTRANO_RECORD_BINARY, {"--port", "sigrok:demo", recording().string()}));
  // Four digits mean at least 1000 events, as many as the comparison below needs; a shorter count
  // would let the recorder be stopped too early.
  const std::regex many(R"(events \d{4,} )");
  ASSERT_TRUE(program().WaitFor([&] { return std::regex_search(program().Row(1), many); }))
      << program().Screen();
  // The recording is read only after the recorder has ended with status 0, so that the file is
  // complete.
  program().Signal(SIGTERM);
  ASSERT_EQ(program().WaitExit(), 0);

  const std::string text = ReadBytes(recording()).value_or("");
  EXPECT_TRUE(text.starts_with("# veltrano recording\n# port sigrok:demo\n# date ")) << text;
  const std::vector<Observation> events = ParseTrace(text, "run.trace");
  ASSERT_GE(events.size(), 1000u);
  const auto expected = DemoChanges(5000);
  // Both lists are checked for length before the loop, which indexes them up to 999.
  ASSERT_GE(expected.size(), 1000u);
  // The same course as sigrok-cli's, each change at its sample's time from the first.
  for (std::size_t i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(StatusByte(events[i]), expected[i].second);
    // A change at sample 7 has to lie 700 us after the first event. At i = 0 the left side is
    // zero, so the first expected entry has to be sample 0.
    EXPECT_EQ(events[i].time - events[0].time,
              static_cast<std::int64_t>(expected[i].first) * kDemoSamplePeriodUs);
  }
}

TEST_F(SigrokE2eTest, TheMonitorShowsTheDemoDeviceUntilItsThousandthChange) {
  RunOptions options = OptionsFor(drive_, "sigrok:demo");
  program_ = std::make_unique<e2e::Program>(options);
  // Keys are typed only once the terminal is raw; before that the line discipline could turn the
  // carriage returns into newlines.
  ASSERT_TRUE(program().WaitForRawMode());
  program().Type("run1\r1\r");
  // The demo's channels change every few samples: the run ends by itself at its limit.
  ASSERT_EQ(program().WaitExit(), 0) << program().Screen();
  const std::string log = Log().value_or("");
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u + 1000u);
  const auto expected = DemoChanges(5000);
  // The groups are fa, fb, ba and bb as printed. The pattern is not anchored at the end, so the
  // carriage return that getline leaves on a line does no harm.
  const std::regex bits(R"( {11}([01])-([01])   ([01])-([01]))");
  for (std::size_t i = 0; i < 1000; ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(lines[4 + i], match, bits)) << lines[4 + i];
    auto bit = [&](int n) { return match[n].str() == "1" ? 1 : 0; };
    // The first bit is printed inverted with respect to the status byte, the other three as they
    // are. "1-0   1-0" gives 0x20, the idle line, and "0-0   1-0" gives 0x80 | 0x20 = 0xA0, the
    // seizure.
    const auto status = static_cast<std::uint8_t>(((1 - bit(1)) << 7) | (bit(2) << 6) |
                                                  (bit(3) << 5) | (bit(4) << 4));
    EXPECT_EQ(status, expected[i].second) << i;
  }
}

// What cannot be opened or used: one line naming the setting, exit 2, no recording.
TEST_F(SigrokE2eTest, ADeviceOrOptionThatCannotBeUsedIsRefusedInOneLine) {
  struct Case {
    const char* port;
    const char* says;
  };
  // The cases fail at different stages: "fast" cannot be read as a number, while 2G is read as 2
  // GHz and then refused against the range the device offers.
  const Case kCases[] = {
      {"sigrok:nodriver", "libsigrok has no driver \"nodriver\""},
      {"sigrok:demo,fa=D9", "the device has no logic channel \"D9\"; it has D0, D1"},
      {"sigrok:demo,rate=fast", "rate \"fast\" is not a whole number of Hz"},
      {"sigrok:demo,depth=3", "unknown option \"depth\""},
      {"sigrok:demo,rate=2G",
       "the device does not offer the rate 2 GHz; it offers 1 Hz to 1 GHz in steps of 1 Hz"},
      {"sigrok:demo,conn=1.99", "no device found at conn=1.99"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.port);
    RunOptions options = Options(VELTRANO_RECORD_BINARY, {"--port", c.port, recording().string()});
    const auto errors = drive_.base() / "stderr.txt";
    options.stderr_file = errors;
    program_ = std::make_unique<e2e::Program>(options);
    EXPECT_EQ(program().WaitExit(), 2);
    const std::string message = ReadBytes(errors).value_or("");
    // The setting is repeated exactly as it was given, options included, so the user can see which
    // --port is meant.
    EXPECT_TRUE(message.starts_with("veltrano-record: --port " + std::string(c.port) + ": "))
        << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    // All cases share this path, so a recording created by one would also fail the cases after it.
    EXPECT_FALSE(std::filesystem::exists(recording()));
  }
}

// ---------------------------------------------------------------------------------------------
// Session files

// An R2 call with dialling-free set-up, three metering pulses and a changes 300 us apart.
constexpr std::string_view kCall =
    "# date 2026-12-23\n"
    "14:58:46.000000 20\n14:58:49.000000 A0\n14:58:49.120000 B0\n14:58:54.500000 90\n"
    "14:58:57.000000 80\n14:58:57.150000 90\n14:59:00.000000 80\n14:59:00.150000 90\n"
    "14:59:03.000000 80\n14:59:03.150000 90\n14:59:59.950000 B0\n15:00:01.150000 30\n"
    "15:00:01.600000 20\n";

// The calls of the analysis's JSON lines, without their times of day.
std::vector<nlohmann::json> Calls(const std::string& jsonl) {
  std::vector<nlohmann::json> calls;
  std::istringstream in(jsonl);
  for (std::string line; std::getline(in, line);) {
    // With exceptions turned off, a line that is not JSON comes back as discarded and is passed
    // over.
    nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (parsed.is_discarded() || parsed["type"] != "call") continue;
    for (const char* key : {"start", "end", "time"}) parsed.erase(key);
    // Indexing a missing key of a non-const object would insert a null "phases" and alter the
    // record being compared, hence the test first.
    if (parsed.contains("phases")) {
      for (auto& phase : parsed["phases"]) phase.erase("start");
    }
    calls.push_back(parsed);
  }
  return calls;
}

TEST_F(SigrokE2eTest, ARecordingAsASessionFileKeepsItsCallsAndComesBackToTheSample) {
  const auto trace = drive_.WriteAside("call.trace", kCall);
  const std::string session = (drive_.base() / "call.sr").string();
  const std::string analyze = VELTRANO_ANALYZE_BINARY;
  const auto written =
      RunTool(folder_, analyze + " --system 1 --format sr -o " + session + " " + trace.string());
  ASSERT_EQ(written.status, 0) << written.err;
  // Silence also shows that no change was dropped, since that would bring a warning.
  EXPECT_EQ(written.out + written.err, "");

  // sigrok-cli reads it: the channels, the rate (75.6 s and the last state's second within 64 Mi
  // samples: 500 kHz).
  const auto show = RunTool(folder_, "sigrok-cli -i " + session + " --show");
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("Samplerate: 500000\n"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("- fa: logic\n- fb: logic\n- ba: logic\n- bb: logic\n"),
            std::string::npos);
  // 75.6 s and one more second at 500 kHz are 76.6 x 500,000 = 38,300,000 samples, and one more
  // makes 38,300,001. At 1 MHz the 76.6 million samples would exceed 64 Mi, which is 67,108,864.
  EXPECT_NE(show.out.find("Logic sample count: 38300001\n"), std::string::npos) << show.out;

  // The analysis of the session file finds the recording's calls.
  const auto from_trace =
      RunTool(folder_, analyze + " --system 1 --format jsonl " + trace.string());
  ASSERT_EQ(from_trace.status, 0) << from_trace.err;
  const auto from_session = RunTool(folder_, analyze + " --system 1 --format jsonl " + session);
  ASSERT_EQ(from_session.status, 0) << from_session.err;
  const auto calls = Calls(from_trace.out);
  // Without this check, two empty lists of calls would compare equal and the test would pass on
  // nothing.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Calls(from_session.out), calls);

  // veltrano-record converts it back: every change at its time from the first, to the sample.
  const std::string converted = (drive_.base() / "back.trace").string();
  const std::string record = VELTRANO_RECORD_BINARY;
  const auto said = RunTool(folder_, record + " --port replay:" + session + " " + converted);
  ASSERT_EQ(said.status, 0) << said.err;
  const std::vector<Observation> original = ParseTrace(kCall, "call.trace");
  const std::vector<Observation> back = ParseTrace(ReadBytes(converted).value_or(""), "back.trace");
  ASSERT_EQ(back.size(), original.size());
  for (std::size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(StatusByte(back[i]), StatusByte(original[i]));
    // Exact equality is possible because a sample at 500 kHz lasts 2 us and the times in kCall are
    // multiples of 10 ms.
    EXPECT_EQ(back[i].time - back[0].time, original[i].time - original[0].time) << i;
  }
}

TEST_F(SigrokE2eTest, ChangesCloserThanASampleAreWarnedAbout) {
  const auto trace =
      drive_.WriteAside("close.trace",
                        "10:00:00.000000 20\n10:00:01.000000 A0\n10:00:01.000200 B0\n"
                        "10:00:01.000400 90\n10:00:02.000000 20\n");
  const std::string session = (drive_.base() / "close.sr").string();
  const auto said = RunTool(folder_, std::string(VELTRANO_ANALYZE_BINARY) +
                                         " --system 1 --format sr --samplerate 1k -o " + session +
                                         " " + trace.string());
  // Dropped changes are a warning only: the session file is still written and the status stays 0.
  EXPECT_EQ(said.status, 0);
  EXPECT_EQ(said.err,
            "veltrano-analyze: warning: 2 changes closer than a sample at 1 kHz to the next one "
            "left out of the session file; give a higher --samplerate to keep them\n");
  const auto dump = RunTool(folder_, "sigrok-cli -i " + session + " -O binary");
  ASSERT_EQ(dump.status, 0);
  // A sample lasts 1 ms here, so A0 and B0, each 0.2 ms before the next change, are left out. The
  // states 20, 90 and 20 remain.
  EXPECT_EQ(BinaryChanges(dump.out, {0, 1, 2, 3}).size(), 3u);
}

TEST_F(SigrokE2eTest, TheMonitorReplaysASessionFile) {
  const auto trace = drive_.WriteAside("call.trace", kCall);
  const std::string session = (drive_.base() / "call.sr").string();
  // 1 kHz loses nothing of this call, whose times fall on whole milliseconds, and keeps the
  // session file small.
  const auto written = RunTool(folder_, std::string(VELTRANO_ANALYZE_BINARY) +
                                            " --system 1 --format sr --samplerate 1k -o " +
                                            session + " " + trace.string());
  ASSERT_EQ(written.status, 0) << written.err;
  program_ = std::make_unique<e2e::Program>(OptionsFor(drive_, "replay:" + session));
  ASSERT_TRUE(program().WaitForRawMode());
  program().Type("run1\r1\r");
  // In virtual time from 00:00:00: the release guard 75.6 s after the idle line.
  ASSERT_TRUE(program().WaitForText("00:01:16")) << program().Screen();
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  const std::string log = Log().value_or("");
  // The byte 20 is shown as 1-0 and 1-0. The seizure looked for next comes at 14:58:49, 3 s after
  // the first state at 14:58:46.
  EXPECT_NE(log.find("00:00:00    0.00000           1-0   1-0       IDLE / RELEASE GUARD\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("00:00:03    3.00000           0-0   1-0       SEIZURE\r\n"),
            std::string::npos)
      << log;
}

// A capture of sigrok-cli's with the lines on other channels, inverted: converted and analysed
// on the channels named.
TEST_F(SigrokE2eTest, ASessionFileIsReadOnTheChannelsNamed) {
  const std::string session = (drive_.base() / "demo.sr").string();
  const auto capture = RunTool(folder_,
                               "sigrok-cli -d demo --config samplerate=100k --samples "
                               "4000 -C D0,D1,D2,D3,D4,D5,D6,D7 -o " +
                                   session);
  ASSERT_EQ(capture.status, 0) << capture.err;
  const auto dump = RunTool(folder_, "sigrok-cli -i " + session + " -O binary");
  ASSERT_EQ(dump.status, 0);
  std::string inverted = dump.out;
  // All eight channels of each sample byte are flipped, as a reference for the recorder's
  // "invert"; D0 to D3 are flipped too but not read.
  for (char& sample : inverted) sample = static_cast<char>(~sample);
  // The order 7, 6, 5, 4 mirrors fa=D7, fb=D6, ba=D5, bb=D4 in the port setting below.
  const auto expected = BinaryChanges(inverted, {7, 6, 5, 4});
  ASSERT_GT(expected.size(), 10u);

  const std::string converted = (drive_.base() / "demo.trace").string();
  const auto said =
      RunTool(folder_, std::string(VELTRANO_RECORD_BINARY) + " --port replay:" + session +
                           ",fa=D7,fb=D6,ba=D5,bb=D4,invert " + converted);
  ASSERT_EQ(said.status, 0) << said.err;
  const std::vector<Observation> events =
      ParseTrace(ReadBytes(converted).value_or(""), "demo.trace");
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(StatusByte(events[i]), expected[i].second) << i;
    // At 100 kHz a sample lasts 10 us, so a change at sample 25 is expected 250 us after the
    // first.
    EXPECT_EQ(events[i].time - events[0].time, static_cast<std::int64_t>(expected[i].first) * 10);
  }

  const auto csv = RunTool(folder_, std::string(VELTRANO_ANALYZE_BINARY) +
                                        " --system 1 --format csv --channels "
                                        "fa=D7,fb=D6,ba=D5,bb=D4,invert " +
                                        session);
  ASSERT_EQ(csv.status, 0) << csv.err;
  // The analyzer takes the same channel mapping through --channels and has to give one line for
  // each change and one more.
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'),
            static_cast<long>(expected.size()) + 1);
}

}  // namespace
}  // namespace veltrano::e2e
