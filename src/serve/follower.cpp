// SPDX-License-Identifier: GPL-3.0-or-later
#include "serve/follower.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "recording/day_files.h"

namespace veltrano::serve {
namespace {

constexpr std::string_view kDayFilePattern = "YYYY-MM-DD";
constexpr char kNameSeparator = '/';

// A path ending in a slash has no filename in std::filesystem, so its parent is used: "a/b/" gives
// "b", as "a/b" does.
std::string BaseName(const std::string& path) {
  std::filesystem::path p(path);
  if (!p.has_filename()) p = p.parent_path();  // "folder/"
  return p.filename().string();
}

// A name that is nothing but the extension is kept whole, so the result is not empty for it.
std::string WithoutExtension(const std::string& name) {
  return name.ends_with(kDayFileExtension) && name.size() > kDayFileExtension.size()
             ? name.substr(0, name.size() - kDayFileExtension.size())
             : name;
}

std::string Joined(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

}  // namespace

// Checks the shape only, not the calendar: a stem of "2024-99-99" passes. The length test comes
// first, so name[i] stays in range. With year, month and day at fixed widths, sorting by name is
// sorting by date, which LatestDayFile relies on.
bool IsDayFileName(const std::string& name) {
  if (name.size() != kDayFilePattern.size() + kDayFileExtension.size() ||
      !name.ends_with(kDayFileExtension)) {
    return false;
  }
  for (std::size_t i = 0; i < kDayFilePattern.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (kDayFilePattern[i] == '-' ? name[i] != '-' : !digit) return false;
  }
  return true;
}

Follower::Follower(Board& board, FollowedFiles& files, ServeMachine& watch,
                   std::vector<TrunkPath> paths, std::optional<SignallingType> system)
    : board_(board), files_(files), watch_(watch), paths_(std::move(paths)), system_(system) {}

// The prefix is only tested for being empty; its text is never used. A given name stands alone for
// a single trunk, but for a trunk inside a folder it is put in front: "north" and the subfolder
// "a" give "north/a". Without a given name the path's own base name is used.
std::string Follower::TrunkName(const std::optional<std::string>& given, const std::string& path,
                                const std::string& prefix) {
  if (given && prefix.empty()) return *given;
  const std::string own = WithoutExtension(BaseName(path));
  return given ? *given + kNameSeparator + own : own;
}

// Relies on Entries() returning sorted names; in another order this would pick the wrong day.
std::optional<std::string> Follower::LatestDayFile(const std::string& folder) {
  std::optional<std::string> latest;
  for (const std::string& entry : files_.Entries(folder)) {
    if (IsDayFileName(entry)) latest = entry;  // sorted: the last is the latest day
  }
  return latest;
}

// The trunks a path gives.
void Follower::Find(const TrunkPath& path, std::vector<Found>& found) {
  const FollowedFiles::Kind kind = files_.KindOf(path.path);
  if (kind != FollowedFiles::Kind::kFolder) {
    found.push_back({TrunkName(path.name, path.path, ""), path.path, false});
    return;
  }
  std::vector<std::string> trunks;
  bool day_files = false;
  for (const std::string& entry : files_.Entries(path.path)) {
    if (IsDayFileName(entry)) {
      day_files = true;
      continue;
    }
    // Other entries, such as files with a different extension, are passed over.
    const FollowedFiles::Kind entry_kind = files_.KindOf(Joined(path.path, entry));
    if (entry_kind == FollowedFiles::Kind::kFolder ||
        (entry_kind == FollowedFiles::Kind::kFile && entry.ends_with(kDayFileExtension))) {
      trunks.push_back(entry);
    }
  }
  // One day file is enough to make the whole folder a single daily trunk, even beside subfolders.
  // A folder with nothing usable in it is also taken as daily, and waits for its first day file.
  if (day_files || trunks.empty()) {
    found.push_back({TrunkName(path.name, path.path, ""), path.path, true});
    return;
  }
  // A folder of trunks: a new one in it is found when it appears.
  if (std::find(watched_folders_.begin(), watched_folders_.end(), path.path) ==
      watched_folders_.end()) {
    watched_folders_.push_back(path.path);
    watch_.Watch(path.path);
  }
  for (const std::string& entry : trunks) {
    const std::string source = Joined(path.path, entry);
    found.push_back({TrunkName(path.name, source, "in"), source,
                     files_.KindOf(source) == FollowedFiles::Kind::kFolder});
  }
}

// Brings trunks_ and the board in line with what the paths give now: stale trunks go first, new
// ones are added, then each trunk is followed. Returns the names found more than once; the first
// trunk with a name keeps it and later ones are dropped.
std::vector<std::string> Follower::Rescan() {
  std::vector<Found> found;
  for (const TrunkPath& path : paths_) Find(path, found);
  std::vector<std::string> twice;
  std::set<std::string> names;
  std::vector<Found> unique;
  for (Found& trunk : found) {
    if (!names.insert(trunk.name).second) {
      twice.push_back(trunk.name);
    } else {
      unique.push_back(std::move(trunk));
    }
  }
  // Trunks gone, or whose path now gives another kind of trunk.
  for (auto it = trunks_.begin(); it != trunks_.end();) {
    const auto same = std::find_if(unique.begin(), unique.end(), [&](const Found& f) {
      return f.name == it->first && f.source == it->second.source && f.daily == it->second.daily;
    });
    // Name, source and kind all match, so the trunk keeps its file and offset and is not read
    // again from the start.
    if (same != unique.end()) {
      ++it;
      continue;
    }
    // The watches are dropped before erase() destroys the strings that name them.
    if (!it->second.file.empty()) watch_.Unwatch(it->second.file);
    if (it->second.daily) watch_.Unwatch(it->second.source);
    {
      // The board's mutex is held only around the board call, not during file work.
      const std::lock_guard lock(board_.mutex());
      board_.Remove(it->first);
    }
    it = trunks_.erase(it);
  }
  for (const Found& trunk : unique) {
    if (trunks_.contains(trunk.name)) continue;
    Followed& followed = trunks_[trunk.name];
    followed.source = trunk.source;
    followed.daily = trunk.daily;
    {
      const std::lock_guard lock(board_.mutex());
      board_.Add(trunk.name, trunk.source, system_);
    }
    if (followed.daily) watch_.Watch(followed.source);
  }
  for (auto& [name, followed] : trunks_) Follow(name, followed);
  return twice;
}

// The file the trunk follows now: its own, or its folder's latest day file.
void Follower::Follow(const std::string& name, Followed& followed) {
  std::string file = followed.source;
  std::string problem;
  if (followed.daily) {
    const std::optional<std::string> latest = LatestDayFile(followed.source);
    if (!latest) {
      file.clear();
      problem = files_.KindOf(followed.source) == FollowedFiles::Kind::kFolder
                    ? "no recording yet in " + followed.source
                    : "cannot read the folder " + followed.source;
    } else {
      file = Joined(followed.source, *latest);
    }
  } else if (files_.KindOf(file) != FollowedFiles::Kind::kFile) {
    problem = files_.KindOf(file) == FollowedFiles::Kind::kMissing
                  ? "no such file or folder: " + file
                  : "not a recording file: " + file;
    if (followed.file.empty()) watch_.Watch(file);  // taken up when it comes
    file.clear();
  }
  if (file != followed.file || file.empty()) {
    if (!followed.file.empty() && file != followed.file) {
      // Must come before the switch: the old file's unread tail is reached through followed.file
      // and followed.offset, which are both replaced below.
      Read(name, followed);  // the rest of the day before
      watch_.Unwatch(followed.file);
    }
    // Held to the end of this block only, because Read below locks the same mutex itself.
    const std::lock_guard lock(board_.mutex());
    LiveTrunk* trunk = board_.Find(name);
    if (!trunk) return;
    if (file.empty()) {
      if (trunk->file().empty()) trunk->SetProblem(problem);
      board_.PublishState(*trunk);
      followed.file.clear();
      return;
    }
    if (file != followed.file) {
      followed.file = file;
      followed.offset = 0;
      trunk->BeginFile(file);
      watch_.Watch(file);
    }
  }
  Read(name, followed);
}

// Takes the bytes from followed.offset to the end of the file into the trunk, then publishes its
// state once, however many pieces were read.
void Follower::Read(const std::string& name, Followed& followed) {
  if (followed.file.empty()) return;
  bool changed = false;
  try {
    // For example, with 5000 bytes already taken and a size of 1200 now, the trunk begins the file
    // again and reading restarts at 0.
    if (files_.Size(followed.file) < followed.offset) {
      // Cut short or written anew: a new recording under the same name.
      const std::lock_guard lock(board_.mutex());
      if (LiveTrunk* trunk = board_.Find(name)) trunk->BeginFile(followed.file);
      followed.offset = 0;
      changed = true;
    }
    // Locks the board anew for each piece, so other users of the board can get in between pieces
    // of a long file.
    for (;;) {
      const std::string bytes = files_.Read(followed.file, followed.offset, kReadPiece);
      if (bytes.empty()) break;
      followed.offset += bytes.size();
      const std::lock_guard lock(board_.mutex());
      LiveTrunk* trunk = board_.Find(name);
      if (!trunk) return;
      trunk->Take(bytes);
      changed = true;
    }
  } catch (const FollowedFileError& error) {
    // The lock taken in the try block was released as the exception left it, so locking again
    // cannot deadlock. The offset stays, and a later Read goes on from there.
    const std::lock_guard lock(board_.mutex());
    if (LiveTrunk* trunk = board_.Find(name)) trunk->SetProblem(error.what());
    changed = true;
  }
  if (changed) {
    const std::lock_guard lock(board_.mutex());
    if (const LiveTrunk* trunk = board_.Find(name)) board_.PublishState(*trunk);
  }
}

// Routes a change to the trunks it concerns. A folder of trunks needs a full Rescan, which may
// erase entries of trunks_ and so is kept out of the loop below.
void Follower::Changed(const std::string& path) {
  if (std::find(watched_folders_.begin(), watched_folders_.end(), path) != watched_folders_.end()) {
    Rescan();
    return;
  }
  // The loop does not stop at the first match, since the same path may be followed under two
  // names.
  for (auto& [name, followed] : trunks_) {
    if (followed.file == path) {
      Read(name, followed);
    } else if (followed.source == path && (followed.daily || followed.file.empty())) {
      Follow(name, followed);
    }
  }
}

// Reads every trunk without waiting for a reported change. It stays with the files already chosen;
// moving to a new day file is left to Follow.
void Follower::CatchUp() {
  for (auto& [name, followed] : trunks_) Read(name, followed);
}

}  // namespace veltrano::serve
