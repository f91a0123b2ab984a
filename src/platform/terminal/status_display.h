// SPDX-License-Identifier: GPL-3.0-or-later
// One status line, rewritten in place: a program without a screen (the unattended recorder)
// tells how it is doing on the terminal it was started from.
#pragma once

#include <cstddef>
#include <string_view>

namespace veltrano {

// The width of a status line where the terminal does not tell its own.
inline constexpr std::size_t kDefaultStatusWidth = 80;

// Where the status line goes: Show replaces the line shown before; End leaves the last one
// standing and moves on to a new line; Erase takes it away, the cursor back at the start of the
// empty row, as the terminal was before the first Show.
class StatusDisplay {
 public:
  virtual ~StatusDisplay() = default;
  virtual void Show(std::string_view line) = 0;
  virtual void End() = 0;
  virtual void Erase() { Show({}); }
};

}  // namespace veltrano
