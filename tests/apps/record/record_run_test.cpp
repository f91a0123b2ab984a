// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/record/record_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/record/status_line.h"
#include "doubles/fake_periodic_wakeup.h"
#include "doubles/fake_precise_clock.h"
#include "doubles/fake_stop_requests.h"
#include "doubles/memory_output.h"
#include "doubles/memory_recording_files.h"
#include "doubles/scripted_port_opener.h"
#include "formats/trace.h"

namespace veltrano {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

constexpr std::int64_t kSecond = kMicrosecondsPerSecond;
constexpr std::int64_t kReadStepUs = 300'000;

// One read of the line: the byte it gives, after what happens at the read (a throw, a file
// that breaks).
struct Step {
  std::uint8_t value;
  std::function<void()> at_read = {};
};

// The line's port: each read a step of the clock and of the script; the end is requested at the
// last.
class ScriptedLine : public StatusPort {
 public:
  ScriptedLine(FakePreciseClock& clock, std::vector<Step> steps, volatile std::sig_atomic_t& stop)
      : clock_(clock), steps_(std::move(steps)), stop_(stop) {}
  std::uint8_t ReadStatusPort() override {
    clock_.Advance(kReadStepUs);
    const Step& step = steps_[next_];
    if (++next_ == steps_.size()) stop_ = 1;
    if (step.at_read) step.at_read();
    return step.value;
  }

 private:
  FakePreciseClock& clock_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  volatile std::sig_atomic_t& stop_;
};

// The status line, and what standard error held when it was ended: the line must be left
// standing before a failure is told below it.
struct ShownLines : StatusDisplay {
  explicit ShownLines(const MemoryOutput& errors) : errors_(errors) {}
  void Show(std::string_view line) override { shown.emplace_back(line); }
  void End() override {
    errors_at_end = errors_.bytes();
    ++ends;
  }
  std::vector<std::string> shown;
  std::string errors_at_end;
  int ends = 0;

 private:
  const MemoryOutput& errors_;
};

// A run on doubles, from 23:59:59 on 23 December: a day's file begins at the fourth read.
struct RecorderOnDoubles {
  FakePreciseClock clock{{{year(2026), month(12), day(23)}, 86400 * kSecond - kSecond}};
  ScriptedPortOpener ports;
  MemoryRecordingFiles files;
  FakeStopRequests stop;
  FakePeriodicWakeup wakeup;
  MemoryOutput errors;
  ShownLines status{errors};

  int Run(const RecordOptions& options, std::vector<Step> steps) {
    ports.port = std::make_unique<ScriptedLine>(clock, std::move(steps), stop.flag);
    RecorderMachine machine{ports, files, clock, stop, wakeup, &status, 80, errors};
    return RecordRun(options, machine);
  }
  // The process as it was found: the watch and the wake-ups stopped (or never begun).
  void ExpectProcessAsFound() const {
    EXPECT_FALSE(stop.watching);
    EXPECT_FALSE(wakeup.running);
  }
};

RecordOptions ToFile(std::string port = "demo") { return {std::move(port), {"run.trace"}}; }
RecordOptions Appending() { return {"demo", {"run.trace", false, true}}; }
RecordOptions Daily() { return {"demo", {"days", true}}; }

TEST(RecordRunTest, RecordsUntilStoppedAndLeavesEverythingOnDisk) {
  RecorderOnDoubles recorder;
  EXPECT_EQ(recorder.Run(ToFile(), {{0x20}, {0x20}, {0xA0}}), kRecordedExitCode);
  EXPECT_EQ(recorder.errors.bytes(), "");
  EXPECT_EQ(recorder.ports.opened, std::vector<std::string>{"demo"});
  const RecordedFile& file = recorder.files.files["run.trace"];
  EXPECT_EQ(file.bytes,
            "# veltrano recording\n# port demo\n# date 2026-12-23\n# start 23:59:59.000000\n"
            "23:59:59.300000 20\n23:59:59.900000 A0\n# stop 23:59:59.900000\n");
  EXPECT_EQ(file.synced, file.bytes);
  EXPECT_TRUE(file.closed);
  // Watched and woken once a second for the whole recording; the one still read's attention
  // taken; the status line shown at the start and the end, and left standing.
  EXPECT_EQ(recorder.stop.watches, 1);
  EXPECT_EQ(recorder.wakeup.periods, std::vector<std::int64_t>{kStatusPeriodUs});
  recorder.ExpectProcessAsFound();
  EXPECT_EQ(recorder.stop.attentions_taken, 1);
  EXPECT_EQ(recorder.status.shown,
            (std::vector<std::string>{"recording 0:00:00  events 1  bits 1-0 1-0  run.trace",
                                      "recording 0:00:00  events 2  bits 0-0 1-0  run.trace"}));
  EXPECT_EQ(recorder.status.ends, 1);
}

// --trunk: the header names the trunk, so that a copy of the file elsewhere is still its
// recording, read back by the trace format as the trunk's name.
TEST(RecordRunTest, TheTrunksNameStandsInTheHeader) {
  RecorderOnDoubles recorder;
  RecordOptions options = ToFile();
  options.output.trunk = "exchange east/7";
  EXPECT_EQ(recorder.Run(options, {{0x20}, {0xA0}}), kRecordedExitCode);
  const std::string& bytes = recorder.files.files["run.trace"].bytes;
  EXPECT_TRUE(
      bytes.starts_with("# veltrano recording\n# port demo\n# trunk exchange east/7\n"
                        "# date 2026-12-23\n"))
      << bytes;
  TraceReader reader("run.trace");
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find('\n', at);
    reader.Feed(std::string_view(bytes).substr(at, end - at));
    at = end + 1;
  }
  EXPECT_EQ(reader.trunk(), "exchange east/7");
}

TEST(RecordRunTest, WithoutAPortTheDefaultPortAndWithoutATerminalNoStatusLine) {
  RecorderOnDoubles recorder;
  recorder.ports.port =
      std::make_unique<ScriptedLine>(recorder.clock, std::vector<Step>{{0x20}}, recorder.stop.flag);
  RecorderMachine machine{
      recorder.ports, recorder.files, recorder.clock, recorder.stop, recorder.wakeup, nullptr, 80,
      recorder.errors};
  EXPECT_EQ(RecordRun(ToFile(""), machine), kRecordedExitCode);
  EXPECT_EQ(recorder.ports.opened, std::vector<std::string>{"parport"});
  EXPECT_TRUE(recorder.files.files["run.trace"].bytes.starts_with(
      "# veltrano recording\n# port parport\n"));
}

// Without a terminal nothing ticks: the wake-up stands only while an event waits for its sync
// (the header was synced at the start, so the first event waits until a second has passed).
TEST(RecordRunTest, WithoutATerminalTheWakeupStandsOnlyWhileASyncIsPending) {
  RecorderOnDoubles recorder;
  std::vector<bool> running;
  auto look = [&] { running.push_back(recorder.wakeup.running); };
  recorder.ports.port = std::make_unique<ScriptedLine>(
      recorder.clock,
      std::vector<Step>{{0x20, look}, {0x20, look}, {0x20, look}, {0x20, look}, {0x20, look}},
      recorder.stop.flag);
  RecorderMachine machine{
      recorder.ports, recorder.files, recorder.clock, recorder.stop, recorder.wakeup, nullptr, 80,
      recorder.errors};
  EXPECT_EQ(RecordRun(ToFile(), machine), kRecordedExitCode);
  // Reads at 0.3 s (the event), 0.6 s, 0.9 s, 1.2 s (its sync) and 1.5 s.
  EXPECT_EQ(running, (std::vector<bool>{false, true, true, true, false}));
  EXPECT_EQ(recorder.wakeup.periods, std::vector<std::int64_t>{kRecordingSyncPeriodUs});
  const RecordedFile& file = recorder.files.files["run.trace"];
  EXPECT_EQ(file.synced, file.bytes);
  recorder.ExpectProcessAsFound();
}

// What the recorder cannot use: one line, exit 2, nothing recorded, nothing of the process
// touched, no status line.
TEST(RecordRunTest, RefusalsAreOneLineAndExitTwo) {
  struct Case {
    const char* name;
    RecordOptions options;
    std::function<void(RecorderOnDoubles&)> arrange;
    const char* line;
  };
  const Case cases[] = {
      {"ExistingFile", ToFile(), [](auto& r) { r.files.files["run.trace"].bytes = "kept\n"; },
       "run.trace: the file exists; give --append to add to it, or name a new file"},
      {"Folder", ToFile(), [](auto& r) { r.files.folders.insert("run.trace"); },
       "run.trace: is a folder; name a file, or give --daily for a file a day in it"},
      {"NotPermitted", ToFile(), [](auto& r) { r.files.open_errors["run.trace"] = EACCES; },
       "run.trace: cannot create the recording: Permission denied"},
      {"HeaderNotWritten", Appending(),
       [](auto& r) { r.files.files["run.trace"].append_error = ENOSPC; },
       "run.trace: cannot write the recording: No space left on device"},
      {"NoDailyFolder", Daily(), [](auto&) {},
       "days: no such folder; --daily records a file a day into a folder: create it first"},
      {"DayFileIsAFolder", Daily(),
       [](auto& r) {
         r.files.folders.insert("days");
         r.files.folders.insert("days/2026-12-23.trace");
       },
       "days: cannot create the recording: Is a directory"},
      {"DayFileNotPermitted", Daily(),
       [](auto& r) {
         r.files.folders.insert("days");
         r.files.open_errors["days/2026-12-23.trace"] = EACCES;
       },
       "days: cannot create the recording: Permission denied"},
      {"BadPort", ToFile("bogus"), [](auto&) {},
       "--port bogus: unknown port; use parport, parport:/dev/parportN, replay:FILE, play:FILE, "
       "demo, serial:DEVICE, gpio:CHIP:FA,FB,BA,BB or sigrok:DRIVER[,OPTION...]"},
      // The port's text names the setting as the monitor's; here it is the option.
      {"PortNotOpened", ToFile("serial:/dev/ttyUSB9"),
       [](auto& r) {
         r.ports.refusal =
             "cannot open /dev/ttyUSB9 (VELTRANO_PORT=serial:/dev/ttyUSB9): No such file or "
             "directory";
       },
       "cannot open /dev/ttyUSB9 (--port serial:/dev/ttyUSB9): No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecorderOnDoubles recorder;
    c.arrange(recorder);
    const std::string kept = recorder.files.files.contains("run.trace")
                                 ? recorder.files.files["run.trace"].bytes
                                 : std::string();
    EXPECT_EQ(recorder.Run(c.options, {{0x20}}), kBadUsageExitCode);
    EXPECT_EQ(recorder.errors.bytes(), std::string("veltrano-record: ") + c.line + "\n");
    if (recorder.files.files.contains("run.trace")) {
      EXPECT_EQ(recorder.files.files["run.trace"].bytes, kept);
    }
    EXPECT_EQ(recorder.stop.watches, 0);
    EXPECT_TRUE(recorder.wakeup.periods.empty());
    EXPECT_TRUE(recorder.status.shown.empty());
  }
}

// A recording that cannot go on: the status line left standing, then one line, exit 1, and the
// process as it was found.
TEST(RecordRunTest, AFailureDuringTheRecordingEndsItWithOneLineAndExitOne) {
  struct Case {
    const char* name;
    RecordOptions options;
    std::function<std::vector<Step>(RecorderOnDoubles&)> steps;
    const char* line;
  };
  const Case cases[] = {
      {"DeviceLost", ToFile(),
       [](auto&) {
         return std::vector<Step>{{0x20},
                                  {0x20, [] { throw DeviceLost("the adapter was unplugged"); }}};
       },
       "demo: the device went away: the adapter was unplugged"},
      {"EventNotWritten", ToFile(),
       [](auto& r) {
         return std::vector<Step>{
             {0x20}, {0xA0, [&r] { r.files.files["run.trace"].append_error = ENOSPC; }}, {0xB0}};
       },
       "run.trace: cannot write the recording: No space left on device"},
      {"LastSyncFails", ToFile(),
       [](auto& r) {
         return std::vector<Step>{{0x20},
                                  {0xA0, [&r] { r.files.files["run.trace"].sync_error = EIO; }}};
       },
       "run.trace: cannot write the recording: Input/output error"},
      // The fourth read is the first of 24 December.
      {"NextDayNotCreated", Daily(),
       [](auto& r) {
         r.files.folders.insert("days");
         r.files.open_errors["days/2026-12-24.trace"] = EACCES;
         return std::vector<Step>{{0x20}, {0xA0}, {0xB0}, {0x90}, {0x80}};
       },
       "days/2026-12-24.trace: cannot create the day's recording: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecorderOnDoubles recorder;
    std::vector<Step> steps = c.steps(recorder);
    EXPECT_EQ(recorder.Run(c.options, std::move(steps)), kFailureExitCode);
    EXPECT_EQ(recorder.errors.bytes(), std::string("veltrano-record: ") + c.line + "\n");
    EXPECT_EQ(recorder.status.ends, 1);
    EXPECT_EQ(recorder.status.errors_at_end, "");
    EXPECT_EQ(recorder.stop.watches, 1);
    recorder.ExpectProcessAsFound();
  }
}

}  // namespace
}  // namespace veltrano
