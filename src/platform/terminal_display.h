// The display drawn on a VT terminal. (Placeholder: the screen writer work completes it.)
#pragma once

#include "platform/display.h"

namespace veltrano {

class TerminalDisplay : public MemoryDisplay {
 public:
  // fd: the terminal's output; rows: the terminal's height (at least 25 is usual).
  TerminalDisplay(int fd, int rows) : MemoryDisplay(rows, 80), fd_(fd) {}

 private:
  int fd_;
};

}  // namespace veltrano
