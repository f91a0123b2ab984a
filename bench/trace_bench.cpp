// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a trace: nanoseconds and bytes per line for traces of 10^6 and 10^7 lines, in the old
// two-digit form and the six-digit form of recordings, beside the floor of the same run: one bare
// scan of the same bytes for their line ends (memchr), read from the same file the same way.
// Counters: time_per_line (the time of one load divided by its lines), held_bytes_per_event (what
// the loaded events occupy, capacity included) and peak_bytes_per_line (the growth of the
// process's peak resident memory during one load, the file's bytes in flight included).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/resident_memory.h"
#include "sources/trace_file.h"

namespace veltrano {
namespace {

// A trace of `lines` events, a change every 37 ms or so, crossing midnight now and then.
std::string TraceText(std::int64_t lines, bool six_digits) {
  std::string text;
  text.reserve(static_cast<std::size_t>(lines) * 20);
  std::int64_t hundredths = 36'000'00;  // 10:00:00.00
  char line[40];
  for (std::int64_t i = 0; i < lines; ++i) {
    hundredths = (hundredths + 3 + i % 7) % (24LL * 3600 * 100);
    const auto h = static_cast<int>(hundredths / 360000);
    const auto m = static_cast<int>(hundredths / 6000 % 60);
    const auto s = static_cast<int>(hundredths / 100 % 60);
    const auto f = static_cast<int>(hundredths % 100);
    const unsigned value = (i % 2 == 0 ? 0x20u : 0xA0u) | static_cast<unsigned>(i % 3);
    if (six_digits) {
      std::snprintf(line, sizeof line, "%02d:%02d:%02d.%02d%04d %02X\n", h, m, s, f,
                    static_cast<int>(i % 10000), value);
    } else {
      std::snprintf(line, sizeof line, "%02d:%02d:%02d.%02d %02X\n", h, m, s, f, value);
    }
    text += line;
  }
  return text;
}

// The trace file of a size and form, written once for the whole run.
const std::string& TraceFile(std::int64_t lines, bool six_digits) {
  static std::vector<std::pair<std::int64_t, std::string>> files;
  const std::int64_t key = lines * 2 + (six_digits ? 1 : 0);
  for (const auto& [k, path] : files) {
    if (k == key) return path;
  }
  std::string path = "/tmp/veltrano-trace-bench-" + std::to_string(::getpid()) + "-" +
                     std::to_string(lines) + (six_digits ? "-us" : "-hs") + ".trace";
  std::ofstream(path, std::ios::binary) << TraceText(lines, six_digits);
  files.emplace_back(key, path);
  static const bool cleanup = [] {
    std::atexit([] {
      for (const auto& [k, p] : files) ::unlink(p.c_str());
    });
    return true;
  }();
  (void)cleanup;
  return files.back().second;
}

void LoadTrace(benchmark::State& state, bool six_digits) {
  const std::int64_t lines = state.range(0);
  const std::string& path = TraceFile(lines, six_digits);
  double held = 0;
  std::int64_t peak_growth = 0;
  for (auto _ : state) {
    ResetPeak();
    const std::int64_t before = ResidentKilobytes("VmRSS:");
    std::vector<Observation> events;
    try {
      events = LoadTraceFile(path);
    } catch (const TraceError& error) {
      state.SkipWithError(error.what());
      break;
    }
    peak_growth = std::max(peak_growth, ResidentKilobytes("VmHWM:") - before);
    if (static_cast<std::int64_t>(events.size()) != lines) {
      state.SkipWithError("events lost");
      break;
    }
    held = static_cast<double>(events.capacity() * sizeof(Observation));
    benchmark::DoNotOptimize(events.data());
  }
  // Seconds a line, shown as ns (or us) by the counter's own scaling.
  state.counters["time_per_line"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.counters["held_bytes_per_event"] = held / static_cast<double>(lines);
  state.counters["peak_bytes_per_line"] = static_cast<double>(peak_growth) * 1024 / lines;
  state.SetItemsProcessed(state.iterations() * lines);
}

// The floor: the same file read in the same blocks, its line ends found with memchr.
void ScanLineEnds(benchmark::State& state, bool six_digits) {
  const std::int64_t lines = state.range(0);
  const std::string& path = TraceFile(lines, six_digits);
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::int64_t ends = 0;
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
      const char* at = buffer.data();
      const char* end = at + n;
      while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr) {
        ++ends;
        ++at;
      }
    }
    ::close(fd);
    if (ends != lines) {
      state.SkipWithError("line ends lost");
      break;
    }
    benchmark::DoNotOptimize(ends);
  }
  state.counters["time_per_line"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * lines);
}

BENCHMARK_CAPTURE(LoadTrace, hundredths, false)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanLineEnds, hundredths, false)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadTrace, microseconds, true)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanLineEnds, microseconds, true)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrano
