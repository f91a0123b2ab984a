// The system's vocabulary: the three signalling systems the operator can choose, the title of
// each, and for each a CodeTable of 16 lines, one for every LineCode, naming the forward and
// backward a-b bit pairs and, where the system gives the pattern a meaning, the state's name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace veltrano {

using SignallingType = std::int16_t;  // 1, 2 or 3
using LineCode = int;                 // 0 to 15

inline constexpr int kCodeCount = 16;
inline constexpr SignallingType kFirstSignallingType = 1;
inline constexpr SignallingType kLastSignallingType = 3;

using CodeTable = std::span<const std::string_view, kCodeCount>;

// The title of a SignallingType (1 to 3), leading blanks included.
std::string_view Title(SignallingType type);
// The 16 lines of a SignallingType (1 to 3).
CodeTable LoadCodeTable(SignallingType type);

}  // namespace veltrano
