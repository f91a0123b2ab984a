// SPDX-License-Identifier: GPL-3.0-or-later
// The canonical form of a log path, the name under which the file is opened: letters a to z in
// capitals, 8.3 names in every component, "." and ".." components resolved, at most 129
// characters. A path that makes an invalid name has no canonical form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veltrano {

inline constexpr std::size_t kCanonicalPathLimit = 129;  // drive and separators included

// The canonical form of a path on drive C ("c:\decode\run1.TXT" gives "C:\DECODE\RUN1.TXT"), or
// nothing when the path makes an invalid name.
std::optional<std::string> CanonicalPath(std::string_view path);

}  // namespace veltrano
