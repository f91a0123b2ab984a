// SPDX-License-Identifier: GPL-3.0-or-later
// Standard output as a byte stream, used when it is not the terminal (a file or a pipe). A failed
// write is ignored: a closed pipe must never end or stall a run.
#pragma once

#include <string>
#include <string_view>

namespace veltrano {

// Whether standard input and standard output are the terminal, decided once at start.
struct ConsoleFlags {
  bool input_is_console = true;
  bool output_is_console = true;
};

class StandardOutput {
 public:
  virtual ~StandardOutput() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// Writes to a file descriptor (1 for the program); errors, EPIPE included, are ignored.
class FdOutput : public StandardOutput {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override;

 private:
  int fd_;
};

}  // namespace veltrano
