// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing from a large recording: veltrano-analyze (the real program) on a dated recording of
// 10^7 changes, R2 calls one after another over many days, drawing one call (--call), a
// one-minute window (--from/--to) and the whole file (refused as too full to read). Each run's
// wall time and its peak memory (max_rss_mb, the child's own maximum resident set from wait4).
// The floor in the same run: the same program reading and analysing the same file into a report
// on /dev/null, without a diagram.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "formats/trace.h"
#include "r2_call_steps.h"

namespace veltrano {
namespace {

constexpr std::int64_t kChanges = 10'000'000;
const std::chrono::year_month_day kFirstDay{std::chrono::year{2026} / 1 / 1};

// The call of the recording's middle, and a minute of the middle's day (2026-07-15).
constexpr std::string_view kMiddleCall = "400000";
constexpr std::string_view kMinuteFrom = "2026-07-15T12:00";
constexpr std::string_view kMinuteTo = "2026-07-15T12:01";

// The R2 call of bench/r2_call_steps.h over and over, a date line at each midnight.
void WriteRecording(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << FormatRecordingHeader("bench", kFirstDay);
  std::string block;
  std::int64_t time = 8LL * kMicrosecondsPerHour;
  std::int64_t day = 0;
  for (std::int64_t i = 0; i < kChanges; ++i) {
    const bench::CallStep& step = bench::kR2CallSteps[i % std::size(bench::kR2CallSteps)];
    if (time / kMicrosecondsPerDay != day) {
      day = time / kMicrosecondsPerDay;
      block += FormatTraceDate(
          std::chrono::year_month_day{std::chrono::sys_days(kFirstDay) + std::chrono::days{day}});
    }
    block += FormatTraceEvent(time % kMicrosecondsPerDay, step.value);
    if (block.size() > (1 << 20)) {
      out << block;
      block.clear();
    }
    time += step.us;
  }
  out << block;
}

const std::string& RecordingFile() {
  static const std::string path = [] {
    std::string name = "/tmp/veltrano-diagram-bench-" + std::to_string(::getpid()) + ".rec";
    WriteRecording(name);
    return name;
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::remove(path.c_str());
      std::remove((path + ".svg").c_str());
    });
    return true;
  }();
  (void)cleanup;
  return path;
}

struct ChildRun {
  int status = -1;  // exit status, -1 when it did not exit
  double seconds = 0;
  long max_rss_kb = 0;
};

// Runs veltrano-analyze with the arguments, its output and errors to /dev/null.
ChildRun RunAnalyze(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {VELTRANO_ANALYZE_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ChildRun run;
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.max_rss_kb = usage.ru_maxrss;
  return run;
}

// One benchmark: the program with these arguments, expected to exit with `expected`.
void Measure(benchmark::State& state, const std::vector<std::string>& arguments, int expected) {
  std::vector<std::string> all = {"--system", "1", "-o", "/dev/null"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  all.push_back(RecordingFile());
  long rss = 0;
  for (auto _ : state) {
    const ChildRun run = RunAnalyze(all);
    if (run.status != expected) {
      state.SkipWithError(("veltrano-analyze exited " + std::to_string(run.status)).c_str());
      return;
    }
    state.SetIterationTime(run.seconds);
    rss = std::max(rss, run.max_rss_kb);
  }
  state.counters["max_rss_mb"] = static_cast<double>(rss) / 1024.0;
}

std::string Svg() { return RecordingFile() + ".svg"; }

void BM_DiagramFloorAnalyseOnly(benchmark::State& state) { Measure(state, {}, 0); }
void BM_DrawOneCall(benchmark::State& state) {
  Measure(state, {"--diagram", Svg(), "--call", std::string(kMiddleCall)}, 0);
}
void BM_DrawOneMinute(benchmark::State& state) {
  Measure(state,
          {"--diagram", Svg(), "--from", std::string(kMinuteFrom), "--to", std::string(kMinuteTo)},
          0);
}
// The whole file is far too full for one picture: refused with exit status 2.
void BM_DrawWholeFileRefused(benchmark::State& state) { Measure(state, {"--diagram", Svg()}, 2); }

BENCHMARK(BM_DiagramFloorAnalyseOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_DrawOneCall)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_DrawOneMinute)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_DrawWholeFileRefused)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace
}  // namespace veltrano
