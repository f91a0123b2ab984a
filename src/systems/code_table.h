// SPDX-License-Identifier: GPL-3.0-or-later
// The CodeTable of each signalling system: 16 lines, one for every LineCode, naming the forward
// and backward a-b bit pairs and, where the system gives the pattern a meaning, the state's name.
// The monitor shows these lines and writes them to the log file; the log file's reader matches
// them.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "core/line_code.h"
#include "systems/code_line.h"
#include "systems/signalling_systems.h"

namespace veltrano {

inline constexpr std::size_t kCodeTableLineCount = kSignallingTypeCount * kCodeCount;  // 48

// The 16 lines of a SignallingType (1 to 3, or a variant loaded in this run), indexed by
// LineCode.
CodeTable LoadCodeTable(SignallingType type);

// All 48 lines of the built-in systems in their one sequence: system 1's 16 in LineCode order,
// then system 2's, then system 3's. Only the tests and the benchmarks walk the whole sequence.
std::span<const std::string_view, kCodeTableLineCount> AllCodeTableLines();

}  // namespace veltrano
