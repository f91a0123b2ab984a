// SPDX-License-Identifier: GPL-3.0-or-later
// LineInput on Linux: read(2) through one buffer. Following a regular file waits on the file
// watch (inotify) for its growth, with the platform's waiter; where the file has no watch (a
// network file system, or the file was moved away) it looks at the file's end every
// kFollowPollInterval instead. While a reader follows, a request to end
// (platform/process/stop_requests.h: SIGINT, SIGTERM, SIGHUP) only asks it to stop.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>

#include "platform/files/file_watch.h"
#include "platform/files/line_input.h"
#include "platform/process/stop_requests.h"
#include "platform/process/wait.h"

namespace veltrano {

// How often a follower looks at a file the kernel does not tell it about.
inline constexpr std::chrono::milliseconds kFollowPollInterval = kUnwatchedLookInterval;

using FileWatchMaker = std::function<std::unique_ptr<FileWatch>()>;

class LinuxLineInput : public LineInput {
 public:
  // The process's stop requests, for a program that holds no terminal.
  LinuxLineInput();
  // With the process's waiter and an inotify watch for each reader that follows.
  explicit LinuxLineInput(StopRequests& stops);
  LinuxLineInput(StopRequests& stops, Waiter& waiter, FileWatchMaker make_watch)
      : stops_(stops), waiter_(waiter), make_watch_(std::move(make_watch)) {}
  std::unique_ptr<TextLineReader> Open(const std::string& name, bool follow) override;
  // Waits on a watch of the path and of its folder (looking every kFollowPollInterval while
  // either has none: a folder that does not exist either).
  bool WaitUntil(const std::string& path, const std::function<bool()>& ready) override;
  // The longest line a reader opened from now on takes, in bytes without its line feed (none
  // unless set).
  void set_line_limit(std::size_t bytes) { line_limit_ = bytes; }

 private:
  std::size_t line_limit_ = std::numeric_limits<std::size_t>::max();
  std::unique_ptr<StopRequests> own_stops_;
  StopRequests& stops_;
  Waiter& waiter_;
  FileWatchMaker make_watch_;
};

}  // namespace veltrano
