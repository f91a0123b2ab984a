// SPDX-License-Identifier: GPL-3.0-or-later
// Test doubles of veltrano-serve's platform: recordings in memory (files that grow as the test
// appends to them, folders that are the paths' prefixes), and a machine whose watch is recorded
// and whose waits are scripted.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files/followed_files.h"
#include "platform/machine/serve_machine.h"

namespace veltrano {

// Serves file contents from a map and folders from a separate set, both keyed by the full path;
// the test changes them between or during waits. The machine double below plays a queue of wakes,
// each of which can first run a function that alters these files, then report the changed paths.
// The two classes share no state, so the test connects them through that function.
class MemoryFollowedFiles : public FollowedFiles {
 public:
  void Folder(const std::string& path) { folders_.insert(path); }
  void Append(const std::string& path, const std::string& bytes) { files_[path] += bytes; }
  void Replace(const std::string& path, const std::string& bytes) { files_[path] = bytes; }
  // Removes this path alone; entries beneath a removed folder stay.
  void Remove(const std::string& path) {
    files_.erase(path);
    folders_.erase(path);
  }

  Kind KindOf(const std::string& path) override {
    if (files_.contains(path)) return Kind::kFile;
    if (folders_.contains(path)) return Kind::kFolder;
    return Kind::kMissing;
  }
  std::vector<std::string> Entries(const std::string& folder) override {
    std::set<std::string> names;
    const std::string prefix = folder + "/";
    auto take = [&](const std::string& path) {
      // Only direct children count: for folder rec, rec/a gives a, while rec/day/b is skipped, and
      // day is listed only if rec/day was itself added. The set sorts the names and merges
      // duplicates.
      if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos) {
        names.insert(path.substr(prefix.size()));
      }
    };
    for (const auto& [path, bytes] : files_) take(path);
    for (const std::string& path : folders_) take(path);
    return {names.begin(), names.end()};
  }
  std::string Read(const std::string& path, std::uint64_t offset, std::size_t most) override {
    // Counted before the lookup, so a read that throws counts too.
    ++reads;
    const auto found = files_.find(path);
    if (found == files_.end()) throw FollowedFileError("cannot open " + path + ": gone");
    // A file replaced by a shorter one can leave the offset past the end, where substr would
    // throw; the reader gets no bytes instead.
    if (offset >= found->second.size()) return {};
    return found->second.substr(offset, most);
  }
  std::uint64_t Size(const std::string& path) override {
    const auto found = files_.find(path);
    // A missing file and an empty one both give 0; KindOf tells them apart.
    return found == files_.end() ? 0 : found->second.size();
  }

  int reads = 0;

 private:
  std::map<std::string, std::string> files_;
  std::set<std::string> folders_;
};

class ScriptedServeMachine : public ServeMachine {
 public:
  struct Wake {
    Woken woken;
    std::vector<std::string> changed;
    std::function<void()> before;  // what happens to the files before this wake
  };
  void Watch(const std::string& path) override { watched.insert(path); }
  void Unwatch(const std::string& path) override { watched.erase(path); }
  Woken Wait(std::vector<std::string>& changed) override {
    // An exhausted script ends the wait with a stop, so a loop that obeys it finishes; changed is
    // left as it was.
    if (script.empty()) return Woken::kStop;
    // Taken off the queue before its function runs, so that function may itself add wakes to the
    // script.
    Wake wake = std::move(script.front());
    script.pop_front();
    if (wake.before) wake.before();
    changed = wake.changed;
    return wake.woken;
  }
  // Local time is taken as UTC, with no zone offset: 1500000 gives 1.5.
  double UnixSeconds(std::int64_t local_us) override { return static_cast<double>(local_us) / 1e6; }

  std::set<std::string> watched;
  std::deque<Wake> script;
};

}  // namespace veltrano
