// SPDX-License-Identifier: GPL-3.0-or-later
// A small text file read whole (a variant of a signalling system, a few hundred bytes).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace veltrano {

// The largest file ReadWholeFile reads.
inline constexpr std::size_t kWholeFileLimit = 1 << 20;

// The file's bytes; nothing when there is no file at that path. Throws LineInputError
// (platform/files/line_input.h) naming the file and why when it is there but cannot be read, is
// no regular file or is larger than kWholeFileLimit.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace veltrano
