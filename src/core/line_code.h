// SPDX-License-Identifier: GPL-3.0-or-later
// The LineCode: the four signalling bits of a trunk (forward a and b, backward a and b) as the
// port presents them, and the true levels of those bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace veltrano {

using LineCode = int;  // 0 to 15

inline constexpr int kCodeCount = 16;

// The signalling lines of a trunk: forward a, forward b, backward a, backward b.
inline constexpr std::size_t kSignallingLineCount = 4;

// The four status bits that carry the signalling lines (bits 7 to 4 of the status register of the
// PC's first parallel port, I/O address 0x379; the platform opens the port by its device), and
// the LineCode of a status byte as the port presents it: the masked byte divided by the code
// count.
inline constexpr std::uint8_t kPortMask = 0xF0;
constexpr LineCode LineCodeOfStatus(std::uint8_t status) {
  return (status & kPortMask) / kCodeCount;
}

// The four signalling bits of a LineCode as the line carries them: forward a is the inverse of
// bit 3 (the port presents it inverted), the others are bits 2, 1 and 0.
struct SignallingBits {
  int forward_a, forward_b, backward_a, backward_b;
};
constexpr SignallingBits BitsOf(LineCode code) {
  return {1 - ((code >> 3) & 1), (code >> 2) & 1, (code >> 1) & 1, code & 1};
}

// A pair of signalling bits as the lines show it, "a-b".
using BitPairText = std::array<char, 3>;
constexpr BitPairText PairText(int a, int b) {
  return {static_cast<char>('0' + a), '-', static_cast<char>('0' + b)};
}

// Both pairs of a LineCode, forward and backward with one blank between ("1-0 0-1"): how the
// rules of the analysis name a code beside its number.
using BitPairsText = std::array<char, 7>;
constexpr BitPairsText PairsText(LineCode code) {
  const SignallingBits bits = BitsOf(code);
  const BitPairText forward = PairText(bits.forward_a, bits.forward_b);
  const BitPairText backward = PairText(bits.backward_a, bits.backward_b);
  return {forward[0], forward[1], forward[2], ' ', backward[0], backward[1], backward[2]};
}

}  // namespace veltrano
