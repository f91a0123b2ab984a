// SPDX-License-Identifier: GPL-3.0-or-later
// One line of a code table, as the monitor shows it and the log file holds it: 11 blanks, the
// forward a-b pair, 3 blanks, the backward a-b pair, and where the system gives the pattern a
// meaning, 7 blanks and the meaning. LineCode bit 3 is the port's status bit 7, which the port
// presents inverted, so forward a reads 1 - bit 3; the other three bits are shown as they are.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "core/line_code.h"

namespace veltrano {

using CodeTable = std::span<const std::string_view, kCodeCount>;

inline constexpr std::size_t kLeadingBlanks = 11;
inline constexpr std::size_t kBlanksBetweenPairs = 3;
inline constexpr std::size_t kBlanksBeforeMeaning = 7;

// Writes the line of `code` with `meaning` (empty: none) through put(std::string_view) and
// blanks(count), in order.
template <typename Put, typename Blanks>
constexpr void WriteCodeLine(LineCode code, std::string_view meaning, Put put, Blanks blanks) {
  const SignallingBits bits = BitsOf(code);
  const BitPairText forward = PairText(bits.forward_a, bits.forward_b);
  const BitPairText backward = PairText(bits.backward_a, bits.backward_b);
  blanks(kLeadingBlanks);
  put(std::string_view(forward.data(), forward.size()));
  blanks(kBlanksBetweenPairs);
  put(std::string_view(backward.data(), backward.size()));
  if (!meaning.empty()) {
    blanks(kBlanksBeforeMeaning);
    put(meaning);
  }
}

}  // namespace veltrano
