// SPDX-License-Identifier: GPL-3.0-or-later
// The 48 code-table lines, made at compile time from the systems' meanings and the LineCode's
// bits, and stored whole in one sequence.
#include "systems/code_table.h"

#include <array>
#include <cstddef>

namespace veltrano {
namespace {

// Every line: 11 blanks, the forward a-b pair, 3 blanks, the backward a-b pair, and where the
// system gives the pattern a meaning, 7 blanks and the meaning. LineCode bit 3 is the port's
// status bit 7, which the port presents inverted, so forward a reads 1 - bit 3; the other three
// bits are shown as they are.
constexpr std::size_t kLeadingBlanks = 11;
constexpr std::size_t kBlanksBetweenPairs = 3;
constexpr std::size_t kBlanksBeforeMeaning = 7;
constexpr std::size_t kLongestLine = 65;  // TCL's LineCode 2

struct StoredLine {
  std::array<char, kLongestLine> text{};
  std::size_t size = 0;
};

constexpr StoredLine MakeLine(SignallingType type, LineCode code) {
  StoredLine line;
  const auto put = [&line](std::string_view part) {
    for (const char c : part) line.text[line.size++] = c;
  };
  const auto blanks = [&line](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) line.text[line.size++] = ' ';
  };
  const SignallingBits bits = BitsOf(code);
  const BitPairText forward = PairText(bits.forward_a, bits.forward_b);
  const BitPairText backward = PairText(bits.backward_a, bits.backward_b);
  blanks(kLeadingBlanks);
  put({forward.data(), forward.size()});
  blanks(kBlanksBetweenPairs);
  put({backward.data(), backward.size()});
  if (HasMeaning(type, code)) {
    blanks(kBlanksBeforeMeaning);
    put(Meaning(type, code));
  }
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
  return CodeTable(kCodeTableLines.data() + TypeIndex(type) * kCodeCount, kCodeCount);
}

std::span<const std::string_view, kCodeTableLineCount> AllCodeTableLines() {
  return kCodeTableLines;
}

}  // namespace veltrano
