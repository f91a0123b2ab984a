// LineInput on Linux: read(2) through one buffer. Following a regular file polls its end every
// kFollowPollInterval; SIGINT and SIGTERM, while a reader follows, only ask it to stop.
#pragma once

#include <chrono>

#include "platform/files/line_input.h"

namespace veltrano {

inline constexpr std::chrono::milliseconds kFollowPollInterval{100};

class LinuxLineInput : public LineInput {
 public:
  std::unique_ptr<LineReader> Open(const std::string& name, bool follow) override;
};

}  // namespace veltrano
