// SPDX-License-Identifier: GPL-3.0-or-later
// sigrok-cli as the independent reader of session files: the changes of four channels of its
// raw sample output as the status bytes a parallel port would present.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "diagram/tools.h"

namespace veltrano::testing {

using diagram::testing::HaveTool;
using diagram::testing::RunTool;
using diagram::testing::ScratchFolder;

// The changes (sample index, status byte) of the raw samples of `sigrok-cli -O binary` (one
// byte a sample, up to eight channels) whose bits carry forward a, forward b, backward a and
// backward b: forward a inverted on bit 7, the others as their levels on bits 6 to 4, as a
// parallel port presents them. (Its CSV output of libsigrok 0.5.2 breaks on long captures.)
inline std::vector<std::pair<std::uint64_t, std::uint8_t>> BinaryChanges(const std::string& samples,
                                                                         std::array<int, 4> bits) {
  std::vector<std::pair<std::uint64_t, std::uint8_t>> changes;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto sample = static_cast<unsigned char>(samples[i]);
    auto level = [&](int line) { return (sample >> bits[line]) & 1; };
    const auto status = static_cast<std::uint8_t>(((1 - level(0)) << 7) | (level(1) << 6) |
                                                  (level(2) << 5) | (level(3) << 4));
    if (changes.empty() || changes.back().second != status) changes.emplace_back(i, status);
  }
  return changes;
}

}  // namespace veltrano::testing
