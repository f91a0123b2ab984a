// SPDX-License-Identifier: GPL-3.0-or-later
// Test double of the status line: every Show, Erase and End in order, into a log that standard
// error's double can share, so that a test sees which came before which.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/standard_output.h"
#include "platform/terminal/status_display.h"

namespace veltrano {

inline constexpr std::string_view kLoggedErase = "(erased)";
inline constexpr std::string_view kLoggedEnd = "(ended)";

class RecordedStatusLine : public StatusDisplay {
 public:
  explicit RecordedStatusLine(std::vector<std::string>& log) : log_(log) {}
  void Show(std::string_view line) override { log_.emplace_back(line); }
  void End() override { log_.emplace_back(kLoggedEnd); }
  void Erase() override { log_.emplace_back(kLoggedErase); }

 private:
  std::vector<std::string>& log_;
};

// Standard error whose every write goes into the log, as it is.
class LoggedOutput : public StandardOutput {
 public:
  explicit LoggedOutput(std::vector<std::string>& log) : log_(log) {}
  void Write(std::string_view bytes) override { log_.emplace_back(bytes); }

 private:
  std::vector<std::string>& log_;
};

}  // namespace veltrano
