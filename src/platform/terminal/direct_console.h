// SPDX-License-Identifier: GPL-3.0-or-later
// The operating system's direct console output: bytes written to standard output without the
// ScreenWriter. On the terminal they appear at the display's cursor as teletype output; with
// standard output redirected they go to it unchanged. The beep, the break text and the failure
// report use it.
#pragma once

#include <string_view>

#include "platform/terminal/display.h"
#include "platform/terminal/standard_output.h"

namespace veltrano {

class DirectConsole {
 public:
  DirectConsole(Display& display, StandardOutput& output, bool output_is_console)
      : display_(display), output_(output), output_is_console_(output_is_console) {}
  void Write(std::string_view bytes) {
    if (output_is_console_) {
      display_.WriteTeletype(bytes);
      display_.Flush();
    } else {
      output_.Write(bytes);
    }
  }

 private:
  Display& display_;
  StandardOutput& output_;
  bool output_is_console_;
};

}  // namespace veltrano
