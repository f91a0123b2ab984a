// SPDX-License-Identifier: GPL-3.0-or-later
// The status line on a terminal (standard error for the recorder): each Show goes back to the
// line's start, writes the line and erases what is left of the one before; End moves on to a new
// line. A line that cannot be written is no failure: it is only shown.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/terminal/status_display.h"

namespace veltrano {

inline constexpr std::string_view kEraseToLineEnd = "\x1b[K";

class TerminalStatusLine : public StatusDisplay {
 public:
  // The status line of standard error; nullptr when standard error is no terminal.
  static std::unique_ptr<TerminalStatusLine> OnStandardError();

  // fd must be a terminal.
  explicit TerminalStatusLine(int fd);
  void Show(std::string_view line) override;
  void End() override;
  // The longest line that fits: one column short of the terminal's width, so that the cursor
  // never wraps to a new row; kDefaultStatusWidth when the terminal does not tell its size.
  std::size_t width() const { return width_; }

 private:
  void Write(std::string_view bytes) const;

  int fd_;
  std::size_t width_ = kDefaultStatusWidth;
};

}  // namespace veltrano
