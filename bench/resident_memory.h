// SPDX-License-Identifier: GPL-3.0-or-later
// The process's resident memory, for the benchmarks' memory counters.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace veltrano {

// Kilobytes of the process's resident memory, the peak (VmHWM) or the present (VmRSS).
inline std::int64_t ResidentKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == field) {
      std::int64_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes;
    }
  }
  return 0;
}

// Resets the peak resident memory to the present one.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace veltrano
