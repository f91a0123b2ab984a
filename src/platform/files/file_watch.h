// SPDX-License-Identifier: GPL-3.0-or-later
// Being told when a file or a folder changes, instead of looking at it over and over. A watch is
// set on a path; the watcher's descriptor becomes readable while changes are pending, so that a
// Waiter (platform/process/wait.h) waits for it together with the terminal and a deadline, and
// TakeChanges then hands them over without waiting. A path whose changes the kernel would not
// hear of (a network file system, where another machine writes) or that cannot be watched (the
// limit of watches is reached) gets no watch: the caller then looks at it itself, every
// kUnwatchedLookInterval, and a path that does not exist yet can be watched once it does.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace veltrano {

// One watch of a FileWatch, as Watch gave it.
using WatchId = int;
inline constexpr WatchId kNoWatch = -1;

// How often a caller looks at a path that has no watch.
inline constexpr std::chrono::milliseconds kUnwatchedLookInterval{100};

enum class FileChangeKind : std::uint8_t {
  // Written to, appended to, cut, or its attributes or links changed (an unlink while the file is
  // open shows as this): whatever is known about it is to be looked at again.
  kModified,
  // An entry came into a watched folder (created, or moved or linked in).
  kCreated,
  // The watched path, or an entry of a watched folder, was deleted or moved away. For the
  // watched path itself the watch has ended with it: a new file under the name needs a new watch.
  kGone,
  // The kernel lost changes (its queue was full): every watch may have missed some, so each
  // watched path is to be looked at again. Its watch is kNoWatch.
  kOverflow,
};

struct FileChange {
  WatchId watch = kNoWatch;
  // For an entry of a watched folder its name within the folder; empty for the watched path.
  std::string name;
  FileChangeKind kind = FileChangeKind::kModified;
  friend bool operator==(const FileChange&, const FileChange&) = default;
};

// What Watch gives: the watch, or kNoWatch and why there is none (an errno: ENOENT nothing at the
// path, EREMOTE a file system whose changes the kernel does not hear of, ENOSPC or EMFILE the
// kernel's limits, ENOSYS no watching at all).
struct WatchStart {
  WatchId watch = kNoWatch;
  int error = 0;
  bool watched() const { return watch != kNoWatch; }
};

class FileWatch {
 public:
  virtual ~FileWatch() = default;
  // Starts watching a file (its own changes) or a folder (its entries' changes and its own). A
  // path watched twice gives the same watch, which then needs two Unwatch calls to end.
  virtual WatchStart Watch(const std::string& path) = 0;
  // Ends a watch that Watch gave (once for each time it gave it); changes of it still pending are
  // dropped. A watch that ended with its path (kGone) needs no Unwatch, and takes none amiss.
  virtual void Unwatch(WatchId watch) = 0;
  // Readable while changes are pending; below 0 when nothing can ever be pending (which a
  // Waiter passes over).
  virtual int fd() const = 0;
  // The changes pending, oldest first, a change that repeats the one before it given once;
  // empty when there are none. Never waits.
  virtual std::vector<FileChange> TakeChanges() = 0;
};

}  // namespace veltrano
