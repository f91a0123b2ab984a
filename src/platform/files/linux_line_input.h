// LineInput on Linux: read(2) through one buffer. Following a regular file polls its end every
// kFollowPollInterval; SIGINT and SIGTERM, while a reader follows, only ask it to stop.
#pragma once

#include <chrono>
#include <cstddef>
#include <limits>

#include "platform/files/line_input.h"

namespace veltrano {

inline constexpr std::chrono::milliseconds kFollowPollInterval{100};

class LinuxLineInput : public LineInput {
 public:
  // line_limit: the longest line taken, in bytes without its line feed.
  explicit LinuxLineInput(std::size_t line_limit = std::numeric_limits<std::size_t>::max())
      : line_limit_(line_limit) {}
  std::unique_ptr<TextLineReader> Open(const std::string& name, bool follow) override;

 private:
  std::size_t line_limit_;
};

}  // namespace veltrano
