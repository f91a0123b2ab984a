// SPDX-License-Identifier: GPL-3.0-or-later
// The 48 code-table lines of the built-in systems, made at compile time from their meanings and
// the LineCode's bits, and stored whole in one sequence; a variant's lines are made when it is
// registered (systems/signalling_systems.cpp).
#include "systems/code_table.h"

#include <array>
#include <cstddef>

namespace veltrano {
namespace {

constexpr std::size_t kLongestLine = 65;  // TCL's LineCode 2

struct StoredLine {
  std::array<char, kLongestLine> text{};
  std::size_t size = 0;
};

constexpr StoredLine MakeLine(SignallingType type, LineCode code) {
  StoredLine line;
  WriteCodeLine(
      code, BuiltInSystem(type).meanings[static_cast<std::size_t>(code)],
      [&line](std::string_view part) {
        for (const char c : part) line.text[line.size++] = c;
      },
      [&line](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) line.text[line.size++] = ' ';
      });
  return line;
}

constexpr std::array<StoredLine, kCodeTableLineCount> kStoredLines = [] {
  std::array<StoredLine, kCodeTableLineCount> lines{};
  for (SignallingType type = kFirstSignallingType; type <= kLastSignallingType; ++type) {
    for (LineCode code = 0; code < kCodeCount; ++code) {
      lines[static_cast<std::size_t>((type - kFirstSignallingType) * kCodeCount + code)] =
          MakeLine(type, code);
    }
  }
  return lines;
}();

constexpr std::array<std::string_view, kCodeTableLineCount> kCodeTableLines = [] {
  std::array<std::string_view, kCodeTableLineCount> lines{};
  for (std::size_t i = 0; i < kCodeTableLineCount; ++i) {
    lines[i] = std::string_view(kStoredLines[i].text.data(), kStoredLines[i].size);
  }
  return lines;
}();

static_assert(kCodeTableLines[2] == "           1-0   1-0       IDLE / RELEASE GUARD");
static_assert(kCodeTableLines[13] == "           0-1   0-1");

std::size_t TypeIndex(SignallingType type) {
  return static_cast<std::size_t>(type - kFirstSignallingType);
}

}  // namespace

CodeTable LoadCodeTable(SignallingType type) {
  if (!IsSignallingType(type)) return VariantCodeTable(type);
  return CodeTable(kCodeTableLines.data() + TypeIndex(type) * kCodeCount, kCodeCount);
}

std::span<const std::string_view, kCodeTableLineCount> AllCodeTableLines() {
  return kCodeTableLines;
}

}  // namespace veltrano
