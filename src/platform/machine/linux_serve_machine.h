// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux machine of veltrano-serve: the watch through inotify (a file's writes, a folder's new
// entries), SIGINT, SIGTERM and SIGHUP taken through a signalfd (blocked for every thread the
// program starts after it), and the local time zone of the C library.
#pragma once

#include <map>
#include <string>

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
  int inotify_ = -1;
  int signals_ = -1;
  std::map<int, std::string> watches_;  // by watch descriptor
};

}  // namespace veltrano
