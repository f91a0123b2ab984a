// SPDX-License-Identifier: GPL-3.0-or-later
// FileWatch on Linux: one inotify instance. A path on a file system whose changes can come from
// elsewhere (NFS, SMB, FUSE, 9P and their kin) or that makes its contents up (proc, sysfs) gets no
// watch, since inotify would stay silent about them; so does every path when the process can have
// no inotify instance.
#pragma once

#include <map>

#include "platform/files/file_watch.h"

namespace veltrano {

class LinuxFileWatch : public FileWatch {
 public:
  LinuxFileWatch();
  ~LinuxFileWatch() override;
  LinuxFileWatch(const LinuxFileWatch&) = delete;
  LinuxFileWatch& operator=(const LinuxFileWatch&) = delete;

  WatchStart Watch(const std::string& path) override;
  void Unwatch(WatchId watch) override;
  int fd() const override { return fd_; }
  std::vector<FileChange> TakeChanges() override;

 private:
  int fd_ = -1;
  int open_error_ = 0;
  std::map<WatchId, int> uses_;  // how many Watch calls each live watch answers
};

// Whether inotify hears of every change of a file on the file system of this statfs f_type.
bool KernelHearsChangesOn(long file_system_type);

}  // namespace veltrano
