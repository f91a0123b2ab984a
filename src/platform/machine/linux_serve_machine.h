// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux machine of veltrano-serve: the watch through the platform's file watch (inotify; a
// path it cannot watch, such as one on a network file system or one not there yet, is looked at
// every kUnwatchedLookInterval instead), SIGINT, SIGTERM and SIGHUP taken through a signalfd
// (blocked for every thread the program starts after it), and the local time zone of the C
// library.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/files/linux_file_watch.h"
#include "platform/machine/serve_machine.h"

namespace veltrano {

class LinuxServeMachine : public ServeMachine {
 public:
  // Make it before any thread is started, so that the threads inherit the blocked signals.
  LinuxServeMachine();
  ~LinuxServeMachine() override;
  LinuxServeMachine(const LinuxServeMachine&) = delete;
  LinuxServeMachine& operator=(const LinuxServeMachine&) = delete;

  void Watch(const std::string& path) override;
  void Unwatch(const std::string& path) override;
  Woken Wait(std::vector<std::string>& changed) override;
  double UnixSeconds(std::int64_t local_us) override;

 private:
  LinuxFileWatch files_;
  int signals_ = -1;
  std::map<WatchId, std::string> watches_;
  std::set<std::string> unwatched_;  // looked at every kUnwatchedLookInterval
};

}  // namespace veltrano
