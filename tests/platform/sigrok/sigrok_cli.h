// SPDX-License-Identifier: GPL-3.0-or-later
// sigrok-cli as the independent reader of session files: the samples of its CSV output, and
// the changes of four of its columns as the status bytes a parallel port would present.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diagram/tools.h"

namespace veltrano::testing {

using diagram::testing::HaveTool;
using diagram::testing::RunTool;
using diagram::testing::ScratchFolder;

// The rows of `sigrok-cli -O csv`: one a sample, a 0 or 1 a channel, comments and the type row
// left out.
inline std::vector<std::vector<int>> CsvSamples(const std::string& csv) {
  std::vector<std::vector<int>> rows;
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';' || line[0] == 'l') continue;
    std::vector<int> row;
    for (char c : line) {
      if (c == '0' || c == '1') row.push_back(c - '0');
    }
    rows.push_back(row);
  }
  return rows;
}

// The changes (sample index, status byte) of the columns of forward a, forward b, backward a
// and backward b: forward a inverted on bit 7, the others as their levels on bits 6 to 4.
inline std::vector<std::pair<std::uint64_t, std::uint8_t>> CsvChanges(
    const std::vector<std::vector<int>>& rows, std::array<int, 4> columns) {
  std::vector<std::pair<std::uint64_t, std::uint8_t>> changes;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    const auto status =
        static_cast<std::uint8_t>(((1 - row[columns[0]]) << 7) | (row[columns[1]] << 6) |
                                  (row[columns[2]] << 5) | (row[columns[3]] << 4));
    if (changes.empty() || changes.back().second != status) changes.emplace_back(i, status);
  }
  return changes;
}

}  // namespace veltrano::testing
