// SPDX-License-Identifier: GPL-3.0-or-later
// The line end of every text the system writes (a redirected screen, the direct console, the log
// file): CR LF, the line end of code page 866 text files.
#pragma once

#include <string_view>

namespace veltrano {

inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace veltrano
