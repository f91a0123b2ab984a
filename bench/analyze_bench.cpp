// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-analyze on a recording of 10^6 changes written as veltrano-record writes them (dated,
// six fraction digits): nanoseconds per change for the JSON lines output, the whole run from
// reading the file to the last line of output (into a sink that only counts the bytes). The
// floor in the same run: a minimal mawk program that reads the same file and writes a JSON line
// of the same fields for every change, its output to /dev/null. Counter: ns_per_change (the time
// of one run divided by its changes). BM_AnalyzeJsonlWithProgress is the same run with the
// progress line of a terminal (into a display that only counts its lines): its cost is the
// difference.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "apps/analyze/analyze_run.h"
#include "doubles/memory_output.h"
#include "formats/trace.h"
#include "platform/files/followed_files.h"
#include "platform/files/linux_line_input.h"
#include "platform/process/real_clock.h"
#include "platform/terminal/status_display.h"
#include "r2_call_steps.h"

namespace veltrano {
namespace {

constexpr std::int64_t kChanges = 1'000'000;
constexpr std::string_view kMawk = "/usr/bin/mawk";

// R2 calls one after the other: idle, seizure, acknowledgement, answer, metering pulses,
// clear-back, clear-forward, release guard; times in microseconds from 08:00 on.
std::string RecordingText() {
  std::string text =
      FormatRecordingHeader("demo", std::chrono::year_month_day{std::chrono::year{2026} / 12 / 23});
  std::int64_t time = 8LL * 3600 * kMicrosecondsPerSecond;
  for (std::int64_t i = 0; i < kChanges; ++i) {
    const bench::CallStep& step = bench::kR2CallSteps[i % std::size(bench::kR2CallSteps)];
    text += FormatTraceEvent(time, step.value);
    time += step.us;
  }
  return text;
}

const std::string& RecordingFile() {
  static const std::string path = [] {
    std::string name = "/tmp/veltrano-analyze-bench-" + std::to_string(::getpid()) + ".rec";
    std::ofstream(name, std::ios::binary) << RecordingText();
    return name;
  }();
  static const bool cleanup = [] {
    std::atexit([] { std::remove(path.c_str()); });
    return true;
  }();
  (void)cleanup;
  return path;
}

class CountingStream : public OutputStream {
 public:
  void Write(std::string_view bytes) override { bytes_ += bytes.size(); }
  void Commit() override {}
  bool colour() const override { return false; }
  std::size_t bytes_ = 0;
};
class CountingOpener : public OutputOpener {
 public:
  std::unique_ptr<OutputStream> Open(const std::string&) override {
    return std::make_unique<CountingStream>();
  }
  bool SameFile(const std::string&, const std::string&) override { return false; }
};

// A status line that counts what it is given.
class CountingDisplay : public StatusDisplay {
 public:
  void Show(std::string_view) override { ++lines; }
  void End() override {}
  int lines = 0;
};

void AnalyzeJsonl(benchmark::State& state, StatusDisplay* progress) {
  analysis::AnalyzeOptions options;
  options.inputs = {RecordingFile()};
  options.system = 1;
  options.format = analysis::OutputFormat::kJsonl;
  LinuxLineInput files;
  CountingOpener outputs;
  MemoryOutput errors;
  RealPreciseClock clock;
  LinuxFollowedFiles folders;
  for (auto _ : state) {
    if (analysis::AnalyzeRun(options, files, outputs, errors, clock, SystemLogicLibrary(), &folders,
                             progress) != analysis::kExitComplete) {
      state.SkipWithError(errors.bytes().c_str());
      return;
    }
  }
  state.counters["ns_per_change"] = benchmark::Counter(
      static_cast<double>(kChanges),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AnalyzeJsonl(benchmark::State& state) { AnalyzeJsonl(state, nullptr); }
BENCHMARK(BM_AnalyzeJsonl)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);

void BM_AnalyzeJsonlWithProgress(benchmark::State& state) {
  CountingDisplay display;
  AnalyzeJsonl(state, &display);
  state.counters["progress_lines"] = display.lines;
}
BENCHMARK(BM_AnalyzeJsonlWithProgress)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);

// The floor: the status byte's high digit is the code; the same keys and a phase word.
void BM_MawkJsonlFloor(benchmark::State& state) {
  if (::access(std::string(kMawk).c_str(), X_OK) != 0) {
    state.SkipWithError("mawk is not installed (Debian package mawk): no floor");
    return;
  }
  const std::string program =
      R"('/^[0-9]/ { printf "{\"type\":\"change\",\"time\":\"%s\",\"code\":%d,)"
      R"(\"phase\":\"answer\",\"call\":%d}\n", $1, index("0123456789ABCDEF", )"
      R"(substr($2, 1, 1)) - 1, NR }')";
  const std::string command =
      std::string(kMawk) + " " + program + " " + RecordingFile() + " > /dev/null";
  for (auto _ : state) {
    FILE* run = ::popen(command.c_str(), "r");
    if (run == nullptr || ::pclose(run) != 0) {
      state.SkipWithError("mawk failed");
      return;
    }
  }
  state.counters["ns_per_change"] = benchmark::Counter(
      static_cast<double>(kChanges),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MawkJsonlFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);

}  // namespace
}  // namespace veltrano
