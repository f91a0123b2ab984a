// The system's vocabulary: the three signalling systems the operator can choose, the title of
// each, and for each a CodeTable of 16 lines, one for every LineCode, naming the forward and
// backward a-b bit pairs and, where the system gives the pattern a meaning, the state's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace veltrano {

using SignallingType = std::int16_t;  // 1, 2 or 3
using LineCode = int;                 // 0 to 15

inline constexpr int kCodeCount = 16;
inline constexpr SignallingType kFirstSignallingType = 1;
inline constexpr SignallingType kLastSignallingType = 3;
inline constexpr int kSignallingTypeCount = kLastSignallingType - kFirstSignallingType + 1;
inline constexpr std::size_t kCodeTableLineCount = kSignallingTypeCount * kCodeCount;  // 48

using CodeTable = std::span<const std::string_view, kCodeCount>;

// The four status bits that carry the signalling lines (bits 7 to 4), and the LineCode of a status
// byte as the port presents it: the masked byte divided by the code count.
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

// Whether a menu answer names one of the signalling systems.
constexpr bool IsSignallingType(int answer) {
  return answer >= kFirstSignallingType && answer <= kLastSignallingType;
}

// The title of a SignallingType (1 to 3), leading blanks included.
std::string_view Title(SignallingType type);
// The 16 lines of a SignallingType (1 to 3), indexed by LineCode.
CodeTable LoadCodeTable(SignallingType type);

// All 48 stored lines in their one sequence: system 1's 16 in LineCode order, then system 2's,
// then system 3's.
std::span<const std::string_view, kCodeTableLineCount> AllCodeTableLines();

}  // namespace veltrano
