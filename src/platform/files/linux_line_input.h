// LineInput on Linux: read(2) through one buffer. Following a regular file polls its end every
// kFollowPollInterval; while a reader follows, a request to end (platform/process/stop_requests.h:
// SIGINT, SIGTERM, SIGHUP) only asks it to stop.
#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <memory>

#include "platform/files/line_input.h"
#include "platform/process/stop_requests.h"

namespace veltrano {

inline constexpr std::chrono::milliseconds kFollowPollInterval{100};

class LinuxLineInput : public LineInput {
 public:
  // The process's stop requests, for a program that holds no terminal.
  LinuxLineInput();
  explicit LinuxLineInput(StopRequests& stops) : stops_(stops) {}
  std::unique_ptr<TextLineReader> Open(const std::string& name, bool follow) override;
  // The longest line a reader opened from now on takes, in bytes without its line feed (none
  // unless set).
  void set_line_limit(std::size_t bytes) { line_limit_ = bytes; }

 private:
  std::size_t line_limit_ = std::numeric_limits<std::size_t>::max();
  std::unique_ptr<StopRequests> own_stops_;
  StopRequests& stops_;
};

}  // namespace veltrano
