// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a session file into changes: a day's line and more, 10^8 samples at 1 kHz with a
// change every half minute or so, as veltrano-analyze and replay: read it (LoadSessionFile),
// beside the floor of the same run: libsigrok's own read of the same file through its session
// API, every sample handed to a callback that does nothing with it. The floor must be within
// 1.5 times the read into changes. Counters: samples_per_second, and changes (per read).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sources/session_files.h"
#include "platform/sigrok/sigrok_module.h"

namespace veltrano {
namespace {

constexpr std::uint64_t kSamples = 100'000'000;
constexpr std::uint64_t kRate = 1000;

// The file, written once for the whole run.
const std::string& DayFile() {
  // Kept for the whole process, so that the exit can remove the file.
  static const std::string* const path = [] {
    auto* name = new std::string;
    *name = "/tmp/veltrano-session-bench-" + std::to_string(::getpid()) + ".sr";
    LogicLayout layout;
    for (std::string_view channel : kLineChannelNames) layout.names.emplace_back(channel);
    layout.samplerate = kRate;
    auto writer = SystemLogicLibrary().CreateSessionFile(*name, layout);
    SessionFileSamples samples(*writer, kRate);
    const std::uint8_t course[] = {0x20, 0xA0, 0xB0, 0x90, 0x80, 0x90, 0xB0, 0x30};
    std::int64_t time = 0;
    // The last state's tail ends with the last sample.
    const std::int64_t end =
        static_cast<std::int64_t>((kSamples - 1) * 1'000'000 / kRate) - kSessionFileTailUs;
    for (int i = 0; time < end; ++i) {
      samples.Change(time, course[i % 8]);
      time += 29'000'000 + (i % 13) * 1'000'000;
    }
    samples.Finish(end);
    std::atexit([] { ::unlink(path->c_str()); });
    return name;
  }();
  return *path;
}

class NoSink : public LogicSink {
 public:
  void Samples(std::span<const std::uint8_t> data, unsigned) override {
    benchmark::DoNotOptimize(data.data());
    samples_ += data.size();
  }
  std::uint64_t samples_ = 0;
};

void BM_SessionFileIntoChanges(benchmark::State& state) {
  const std::string& path = DayFile();
  std::size_t changes = 0;
  for (auto _ : state) {
    const SessionFileTrace trace = LoadSessionFile(SystemLogicLibrary(), path);
    changes = trace.events.size();
    if (trace.samples != kSamples) state.SkipWithError(("the file holds " + std::to_string(trace.samples) + " samples").c_str());
    benchmark::DoNotOptimize(trace.events.data());
  }
  state.counters["changes"] = static_cast<double>(changes);
  state.counters["samples_per_second"] =
      benchmark::Counter(static_cast<double>(kSamples) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SessionFileIntoChanges)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: libsigrok's own read of the same file, to a callback that keeps nothing.
void BM_SessionFileFloorLibsigrokRead(benchmark::State& state) {
  const std::string& path = DayFile();
  for (auto _ : state) {
    NoSink sink;
    SystemLogicLibrary().ReadSessionFile(
        path, [](const LogicLayout&) {}, sink);
    if (sink.samples_ != kSamples) state.SkipWithError("the file holds other samples");
  }
  state.counters["samples_per_second"] =
      benchmark::Counter(static_cast<double>(kSamples) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SessionFileFloorLibsigrokRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace veltrano
