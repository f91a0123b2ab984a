// SPDX-License-Identifier: GPL-3.0-or-later
// Test double of the file watch: the test says which paths get no watch (and why) and which
// changes happen; an eventfd is readable while any are pending, so that the real waiter waits
// for it too.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/files/file_watch.h"

namespace veltrano {

class FakeFileWatch : public FileWatch {
 public:
  FakeFileWatch() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~FakeFileWatch() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FakeFileWatch(const FakeFileWatch&) = delete;
  FakeFileWatch& operator=(const FakeFileWatch&) = delete;

  // Watch(path) then gives no watch, with this errno.
  void Refuse(const std::string& path, int error) { refused_[path] = error; }

  WatchStart Watch(const std::string& path) override {
    if (const auto found = refused_.find(path); found != refused_.end()) {
      return {kNoWatch, found->second};
    }
    auto [at, added] = ids_.try_emplace(path, next_id_);
    if (added) ++next_id_;
    ++uses_[at->second];
    return {at->second, 0};
  }
  void Unwatch(WatchId watch) override {
    const auto found = uses_.find(watch);
    if (found != uses_.end() && --found->second == 0) uses_.erase(found);
  }
  int fd() const override { return fd_; }
  std::vector<FileChange> TakeChanges() override {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd_, &count, sizeof count);
    std::vector<FileChange> taken;
    for (FileChange& change : pending_) {
      if (change.watch == kNoWatch || uses_.contains(change.watch)) taken.push_back(change);
    }
    pending_.clear();
    ++takes_;
    return taken;
  }

  // A change of the path (watched, else dropped as the kernel would) or an entry of it.
  void Happen(const std::string& path, FileChangeKind kind, std::string name = {}) {
    const auto found = ids_.find(path);
    if (found == ids_.end()) return;
    Push({found->second, std::move(name), kind});
  }
  void Overflow() { Push({kNoWatch, {}, FileChangeKind::kOverflow}); }

  // The watch a path has (kNoWatch when it has none), and whether it is still watched.
  WatchId id(const std::string& path) const {
    const auto found = ids_.find(path);
    return found == ids_.end() ? kNoWatch : found->second;
  }
  bool watched(const std::string& path) const { return uses_.contains(id(path)); }
  int takes() const { return takes_; }

 private:
  void Push(FileChange change) {
    pending_.push_back(std::move(change));
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = ::write(fd_, &one, sizeof one);
  }

  int fd_;
  std::map<std::string, int> refused_;
  std::map<std::string, WatchId> ids_;
  std::map<WatchId, int> uses_;
  std::vector<FileChange> pending_;
  WatchId next_id_ = 1;
  int takes_ = 0;
};

}  // namespace veltrano
