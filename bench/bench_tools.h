// SPDX-License-Identifier: GPL-3.0-or-later
// What several benchmarks share: a scratch folder on a memory file system, durations in
// microseconds, and the median and 99th percentile of a run's latencies as counters.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace veltrano::bench {

inline double Microseconds(std::chrono::steady_clock::duration span) {
  return std::chrono::duration<double, std::micro>(span).count();
}

// A scratch folder, on a memory file system when there is one (so that an fsync measures no
// disk), removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = std::filesystem::is_directory("/dev/shm")
                              ? "/dev/shm/veltrano-bench-XXXXXX"
                              : "/tmp/veltrano-bench-XXXXXX";
    base_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() { std::filesystem::remove_all(base_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& base() const { return base_; }

 private:
  std::filesystem::path base_;
};

// Median, 99th percentile and largest of the latencies, and how many there were (as `count`).
inline void ReportLatencies(benchmark::State& state, std::vector<double> latencies_us,
                            const std::string& count) {
  if (latencies_us.empty()) return;
  std::sort(latencies_us.begin(), latencies_us.end());
  state.counters["median_us"] = latencies_us[latencies_us.size() / 2];
  state.counters["p99_us"] =
      latencies_us[std::min(latencies_us.size() - 1, latencies_us.size() * 99 / 100)];
  state.counters["max_us"] = latencies_us.back();
  state.counters[count] = static_cast<double>(latencies_us.size());
}

}  // namespace veltrano::bench
