// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/linux_file_watch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace veltrano {
namespace {

// What a watch listens for: a file's own changes, and for a folder also its entries'.
constexpr std::uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE |
                                     IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF |
                                     IN_MOVE_SELF;

// statfs f_type of the file systems inotify cannot speak for: changes made on another machine
// (network and cluster file systems, FUSE, whose daemon may be anything), or contents made up
// at each read (proc, sysfs).
constexpr long kUnheardFileSystems[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE
    0x00C36400,  // Ceph
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x01021997,  // 9P
    0x73757245,  // Coda
    0x01161970,  // GFS2
    0x7461636F,  // OCFS2
    0x0BD00BD0,  // Lustre
    0x9FA0,      // proc
    0x62656572,  // sysfs
};

FileChangeKind KindOf(std::uint32_t mask) {
  if (mask & (IN_CREATE | IN_MOVED_TO)) return FileChangeKind::kCreated;
  if (mask &
      (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
    return FileChangeKind::kGone;
  }
  return FileChangeKind::kModified;
}

}  // namespace

bool KernelHearsChangesOn(long file_system_type) {
  const auto type = static_cast<std::uint32_t>(file_system_type);
  return std::none_of(std::begin(kUnheardFileSystems), std::end(kUnheardFileSystems),
                      [type](long unheard) { return static_cast<std::uint32_t>(unheard) == type; });
}

LinuxFileWatch::LinuxFileWatch() {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) open_error_ = errno;
}

LinuxFileWatch::~LinuxFileWatch() {
  if (fd_ >= 0) ::close(fd_);
}

WatchStart LinuxFileWatch::Watch(const std::string& path) {
  if (fd_ < 0) return {kNoWatch, open_error_};
  struct statfs where {};
  if (::statfs(path.c_str(), &where) != 0) return {kNoWatch, errno};
  if (!KernelHearsChangesOn(static_cast<long>(where.f_type))) return {kNoWatch, EREMOTE};
  const int watch = ::inotify_add_watch(fd_, path.c_str(), kWatchMask);
  if (watch < 0) return {kNoWatch, errno};
  ++uses_[watch];
  return {watch, 0};
}

void LinuxFileWatch::Unwatch(WatchId watch) {
  const auto found = uses_.find(watch);
  if (found == uses_.end()) return;
  if (--found->second > 0) return;
  uses_.erase(found);
  ::inotify_rm_watch(fd_, watch);
  // What is still queued for it is dropped when taken (its watch is no longer live).
}

std::vector<FileChange> LinuxFileWatch::TakeChanges() {
  std::vector<FileChange> changes;
  if (fd_ < 0) return changes;
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + 256)];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EAGAIN: nothing more pending
    for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      at += sizeof(inotify_event) + event.len;
      if (event.mask & IN_Q_OVERFLOW) {
        changes.push_back({kNoWatch, {}, FileChangeKind::kOverflow});
        continue;
      }
      if (!uses_.contains(event.wd)) continue;  // unwatched since
      FileChange change{event.wd, event.len > 0 ? std::string(name) : std::string(),
                        KindOf(event.mask)};
      if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
        // The watch ends with its path (a moved path is not followed to its new name); the
        // kernel's IN_IGNORED that follows is then passed over as unwatched.
        uses_.erase(event.wd);
        if (!(event.mask & IN_IGNORED)) ::inotify_rm_watch(fd_, event.wd);
      }
      if (!changes.empty() && changes.back() == change) continue;  // the same again
      changes.push_back(std::move(change));
    }
  }
  return changes;
}

}  // namespace veltrano
