// SPDX-License-Identifier: GPL-3.0-or-later
// The unattended recorder under faults, through the real program: a write that fails part way
// (the file size limit), a clock behind the file appended to (faketime), a file deleted during
// the run, a link planted among the day files, two recorders on one output, deaths before the
// handlers (ulimit -f 0, a closed standard error), a FIFO as the output. After each, what is on
// disk reads whole, and the program has said what happened in one line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "formats/trace.h"

namespace veltrano::e2e {
namespace {

// Debian's faketime library (package faketime).
constexpr const char* kLibFaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// A played trace of `changes` events 10 ms apart from 10:00:00, alternating 20 and A0.
std::string QuickTrace(int changes) {
  std::string trace;
  for (int i = 0; i < changes; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "10:00:%02d.%02d %s\n", i / 100, i % 100,
                  i % 2 == 0 ? "20" : "A0");
    trace += line;
  }
  return trace;
}

class RecorderFaultsTest : public testing::Test {
 protected:
  std::filesystem::path recording() const { return drive_.base() / "run.trace"; }
  std::filesystem::path errors() const { return drive_.base() / "stderr.txt"; }
  std::string Play(std::string_view trace) const {
    return "play:" + drive_.WriteAside("play.txt", trace).string();
  }
  // In virtual time: every event of the trace is read, however loaded the machine.
  std::string Replay(std::string_view trace) const { return drive_.ReplayTrace(trace); }
  // Standard error to errors(), or with on_terminal the terminal, where the status line shows.
  RunOptions Recorder(std::vector<std::string> arguments, bool on_terminal = false) const {
    RunOptions options = OptionsFor(drive_, "");
    options.environment.erase("VELTRANO_PORT");
    options.binary = VELTRANO_RECORD_BINARY;
    options.arguments = std::move(arguments);
    if (!on_terminal) options.stderr_file = errors();
    return options;
  }
  // Under sh with `ulimit -f BLOCKS` (of 512 bytes under dash, of 1024 under bash).
  static void WithFileLimit(RunOptions& options, int blocks) {
    options.wrapper = {"/bin/sh", "-c", "ulimit -f " + std::to_string(blocks) + " && exec \"$@\"",
                       "sh"};
  }
  Program& Run(const RunOptions& options) {
    program_ = std::make_unique<Program>(options);
    return *program_;
  }
  // The one line the program said, without its line end; fails unless it is exactly one.
  std::string OneLine() const {
    const std::string text = ReadBytes(errors()).value_or("");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_TRUE(text.starts_with("veltrano-record: ")) << text;
    return text.substr(0, text.find('\n'));
  }
  // The one line the program said on the terminal below its status line, the rows it wraps
  // onto joined.
  std::string ScreenLine() const {
    std::string line;
    int lines = 0;
    for (int row = 1; row <= kRows; ++row) {
      if (program_->Row(row).starts_with("veltrano-record: ")) ++lines;
      if (lines > 0) line += program_->RowUntrimmed(row);
    }
    EXPECT_EQ(lines, 1) << program_->Screen();
    return line.substr(0, line.find_last_not_of(' ') + 1);
  }
  Program& program() { return *program_; }
  // Every line of a file read as the replay reads it.
  static std::vector<Observation> Events(const std::filesystem::path& path) {
    return ParseTrace(ReadBytes(path).value_or(""), path.string());
  }

  TempDrive drive_;
  std::unique_ptr<Program> program_;
};

// A write that the file size limit cuts short leaves no torn line: the recorder says so and
// ends (exit 1), the file ends at a line end and reads, and a restart with --append goes on
// after it with a header of its own.
TEST_F(RecorderFaultsTest, AWriteCutShortLeavesNoTornLine) {
  RunOptions limited = Recorder({"--port", Replay(QuickTrace(300)), recording().string()});
  WithFileLimit(limited, 2);
  EXPECT_EQ(Run(limited).WaitExit(), 1);
  const std::string line = OneLine();
  EXPECT_NE(line.find("run.trace: cannot write the recording: File too large"), std::string::npos)
      << line;
  const std::string text = ReadBytes(recording()).value_or("");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::size_t recorded = Events(recording()).size();
  EXPECT_GT(recorded, 10u);
  EXPECT_LT(recorded, 300u);

  Run(Recorder({"--append", "--port", Replay(QuickTrace(5)), recording().string()}, true));
  ASSERT_TRUE(program().WaitForText("events 5 ")) << program().Screen();
  program().Signal(SIGTERM);
  EXPECT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(Events(recording()).size(), recorded + 5);
}

// A file whose end an older run tore (a power cut in a write): --append takes the torn line off
// into a comment, and the whole file reads.
TEST_F(RecorderFaultsTest, AppendingToATornFileBeginsOnALineOfItsOwn) {
  WriteBytes(recording(),
             "# veltrano recording\n# port demo\n# date 2026-01-01\n"
             "10:00:00.000000 20\n10:00:01.12");
  Run(Recorder({"--append", "--port", Replay(QuickTrace(3)), recording().string()}, true));
  ASSERT_TRUE(program().WaitForText("events 3 ")) << program().Screen();
  program().Signal(SIGTERM);
  ASSERT_EQ(program().WaitExit(), 0);
  const std::string text = ReadBytes(recording()).value_or("");
  // Then the stop mark of that run (it had none: at its last time), and the new run's header.
  EXPECT_NE(text.find("10:00:00.000000 20\n# a line cut short was taken off the end here: "
                      "\"10:00:01.12\"\n# stop 10:00:00.000000\n# veltrano recording\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(Events(recording()).size(), 1u + 3);
}

// A restart while the clock is behind the file's last event (the day before, as after the
// clock was set back across midnight): the events keep the file's last date and time, and the
// file still reads.
TEST_F(RecorderFaultsTest, ARestartWithTheClockBehindTheFileDoesNotGoBack) {
  WriteBytes(recording(),
             "# veltrano recording\n# port demo\n# date 2026-12-24\n"
             "00:10:00.000000 20\n");
  if (!std::filesystem::exists(kLibFaketime)) GTEST_SKIP() << kLibFaketime << " is missing";
  RunOptions options =
      Recorder({"--append", "--port", Replay(QuickTrace(3)), recording().string()}, true);
  // libfaketime itself (the faketime program would stand between the signal and the recorder).
  options.environment["LD_PRELOAD"] = kLibFaketime;
  options.environment["FAKETIME"] = "@2026-12-23 23:00:00";
  options.environment["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
  options.environment["TZ"] = "UTC";
  // Under the address sanitizer its library is to come first; libfaketime before it is harmless.
  options.environment["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  Run(options);
  ASSERT_TRUE(program().WaitForText("events 3 ")) << program().Screen();
  program().Signal(SIGTERM);
  ASSERT_EQ(program().WaitExit(), 0);
  const std::string text = ReadBytes(recording()).value_or("");
  // The date line states the offset; the run's start mark holds the file's last time too.
  EXPECT_NE(
      text.find("# date 2026-12-24 +00:00\n# start 00:10:00.000000\n# the clock was put back"),
      std::string::npos)
      << text;
  const std::vector<Observation> events = Events(recording());
  ASSERT_EQ(events.size(), 4u);
  for (const Observation& event : events) EXPECT_EQ(event.time, events.front().time);
}

// The output deleted during the run: the recorder notices at its next sync, says so in one
// line and ends with exit 1, instead of writing on into a file nobody can find.
TEST_F(RecorderFaultsTest, AnOutputDeletedDuringTheRunEndsIt) {
  std::string slow;  // a change every half second for a minute
  for (int i = 0; i < 120; ++i) slow += Clock(36000 + i / 2) + (i % 2 ? ".50 A0\n" : ".00 20\n");
  Run(Recorder({"--port", Play(slow), recording().string()}, true));
  ASSERT_TRUE(program().WaitFor([&] {
    const std::string row = program().Row(1);
    const std::size_t at = row.find("events ");
    return at != std::string::npos && std::atoi(row.c_str() + at + 7) >= 2;
  })) << program().Screen();
  std::filesystem::remove(recording());
  EXPECT_EQ(program().WaitExit(), 1);
  const std::string line = ScreenLine();
  EXPECT_NE(line.find("run.trace: cannot write the recording: the file was deleted or moved away"),
            std::string::npos)
      << line;
}

// The monitor's recording (VELTRANO_RECORD) deleted during the run: it ends through the failure
// report, as a write that fails does, instead of with its normal closing line.
TEST_F(RecorderFaultsTest, AMonitorRecordingDeletedDuringTheRunEndsTheRun) {
  std::string slow;  // a change every half second for a minute
  for (int i = 0; i < 120; ++i) slow += Clock(36000 + i / 2) + (i % 2 ? ".50 A0\n" : ".00 20\n");
  RunOptions options = OptionsFor(drive_, Play(slow));
  options.environment["VELTRANO_RECORD"] = recording().string();
  Run(options);
  ASSERT_TRUE(program().WaitForRawMode());
  program().Type("run1\r1\r");
  ASSERT_TRUE(program().WaitForText("SEIZURE")) << program().Screen();
  std::filesystem::remove(recording());
  ASSERT_TRUE(program().WaitFor([&] {
    for (int row = 1; row <= kRows; ++row) {
      if (IsReportRow(program().Row(row), "Path/File access error")) return true;
    }
    return false;
  })) << program().Screen();
}

// A link planted where today's file goes, pointing at a file or nowhere: refused in one line,
// the target untouched and nothing created.
TEST_F(RecorderFaultsTest, ADailyRecorderNeverWritesThroughALink) {
  const auto folder = drive_.base() / "days";
  std::filesystem::create_directory(folder);
  const auto target = drive_.base() / "precious";
  WriteBytes(target, "kept\n");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char today[32];
  std::strftime(today, sizeof today, "%Y-%m-%d.trace", &local);
  for (const auto& pointed : {target, drive_.base() / "nowhere"}) {
    std::filesystem::remove(folder / today);
    std::filesystem::create_symlink(pointed, folder / today);
    EXPECT_EQ(Run(Recorder({"--daily", "--port", "demo", folder.string()})).WaitExit(), 2)
        << pointed;
    EXPECT_NE(OneLine().find("a symbolic link stands where the day's file goes"),
              std::string::npos);
  }
  EXPECT_EQ(ReadBytes(target), "kept\n");
  EXPECT_FALSE(std::filesystem::exists(drive_.base() / "nowhere"));
}

// Two recorders on one file (--append) or one folder (--daily): the second is refused in one
// line, and the first records on alone.
TEST_F(RecorderFaultsTest, ASecondRecorderOnOneOutputIsRefused) {
  const auto folder = drive_.base() / "days";
  std::filesystem::create_directory(folder);
  const std::vector<std::vector<std::string>> outputs = {{"--append", recording().string()},
                                                         {"--daily", folder.string()}};
  for (const std::vector<std::string>& output : outputs) {
    std::vector<std::string> arguments = {"--port", Play("10:00:00.00 20\n")};
    arguments.insert(arguments.end(), output.begin(), output.end());
    WriteBytes(recording(), "");
    Program first(Recorder(arguments, true));
    ASSERT_TRUE(first.WaitForText("events 1 ")) << first.Screen();
    EXPECT_EQ(Run(Recorder(arguments)).WaitExit(), 2) << output[0];
    EXPECT_NE(OneLine().find("another recorder writes it"), std::string::npos);
    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitExit(), 0);
  }
}

// Deaths before the handlers stood: with no room for a byte (ulimit -f 0) the recorder says it
// cannot write and leaves no empty file behind (the next start would refuse it as existing);
// an error line to a closed pipe does not kill it.
TEST_F(RecorderFaultsTest, NoDeathBeforeTheHandlersAndNoFileWithoutItsHeader) {
  // Standard error on the terminal: a file there would be held to the limit too.
  RunOptions no_room = Recorder({"--port", "demo", recording().string()}, true);
  WithFileLimit(no_room, 0);
  EXPECT_EQ(Run(no_room).WaitExit(), 2);
  EXPECT_NE(ScreenLine().find("run.trace: cannot write the recording: File too large"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(recording()));

  // Standard error a pipe whose reader is gone, and a refusal to say on it.
  RunOptions closed = Recorder({"--port", "bogus", recording().string()});
  closed.stderr_file.reset();
  closed.wrapper = {"/usr/bin/python3", "-c",
                    "import os, subprocess, sys\n"
                    "r, w = os.pipe()\n"
                    "os.close(r)\n"
                    "code = subprocess.run(sys.argv[1:], stderr=w).returncode\n"
                    "sys.exit(code if code >= 0 else 128 - code)\n"};
  EXPECT_EQ(Run(closed).WaitExit(), 2);
}

// A FIFO as the output is refused at once (no reader would ever come), and a folder that does
// not exist is not called a folder.
TEST_F(RecorderFaultsTest, AFifoIsRefusedAtOnceAndAMissingFolderIsNoFolder) {
  const auto fifo = drive_.base() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Run(Recorder({"--append", "--port", "demo", fifo.string()})).WaitExit(), 2);
  EXPECT_NE(OneLine().find("fifo: is not a regular file"), std::string::npos);

  const std::string missing = (drive_.base() / "nofolder").string() + "/";
  EXPECT_EQ(Run(Recorder({"--port", "demo", missing})).WaitExit(), 2);
  const std::string line = OneLine();
  EXPECT_EQ(line.find("is a folder"), std::string::npos) << line;
  EXPECT_NE(line.find("No such file or directory"), std::string::npos) << line;
}

}  // namespace
}  // namespace veltrano::e2e
