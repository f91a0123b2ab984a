// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/follower.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "formats/day_files.h"
#include "formats/span_events.h"
#include "text/quoted_text.h"

namespace veltrano::serve {
namespace {

// Turns the given paths into trunks and spans and feeds the bytes their files gain to the board. A
// rescan lists what the paths hold now, compares that with the maps kept from before, drops what
// no longer matches, adds what is new, then reads. A later change arrives as a path and leads to a
// rescan, a new choice of file, or a plain read on from the stored offset. An offset counts only
// for the file stored beside it, so a change of file starts it at 0. Calls on the board are made
// under its mutex, taken for one short step at a time and not held while a file is read.
constexpr char kNameSeparator = '/';

std::string BaseName(const std::string& path) {
  std::filesystem::path p(path);
  // A trailing slash leaves the filename empty, which would give an empty name; the parent of
  // "rec/ch01/" is "rec/ch01", whose filename is "ch01".
  if (!p.has_filename()) p = p.parent_path();  // "folder/"
  return p.filename().string();
}

std::string WithoutExtension(const std::string& name) {
  // A name that is nothing but the extension stays whole, so that cutting it never leaves an empty
  // name.
  return name.ends_with(kDayFileExtension) && name.size() > kDayFileExtension.size()
             ? name.substr(0, name.size() - kDayFileExtension.size())
             : name;
}

std::string Joined(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

}  // namespace

Follower::Follower(Board& board, FollowedFiles& files, ServeMachine& watch,
                   std::vector<TrunkPath> paths, std::optional<SignallingType> system)
    : board_(board), files_(files), watch_(watch), paths_(std::move(paths)), system_(system) {}

// The prefix's text is not used: being non-empty, it only says that the given name stands for a
// folder of trunks. With "A" given and the path "rec/ch01.trace", an empty prefix gives "A", any
// other gives "A/ch01".
std::string Follower::TrunkName(const std::optional<std::string>& given, const std::string& path,
                                const std::string& prefix) {
  // Valid UTF-8 whatever the folder's name (text/quoted_text.h), as the page, the API, the
  // events and the metrics' labels carry it.
  if (given && prefix.empty()) return NameText(*given);
  const std::string own = WithoutExtension(BaseName(path));
  return NameText(given ? *given + kNameSeparator + own : own);
}

std::optional<std::string> Follower::LatestDayFile(const std::string& folder) {
  std::optional<std::string> latest;
  for (const std::string& entry : files_.Entries(folder)) {
    if (IsDayFileName(entry)) latest = entry;  // sorted: the last is the latest day
  }
  return latest;
}

// The span whose folder this is, if it holds span.events: named as given, else by the folder.
std::optional<std::string> Follower::SpanOfFolder(const std::string& folder,
                                                  const std::optional<std::string>& given,
                                                  std::vector<FoundSpan>& spans) {
  const std::string file = Joined(folder, std::string(kSpanEventsFile));
  // A bare file name has an empty parent path; without this test the span's file would be looked
  // for in the working directory.
  if (folder.empty() || files_.KindOf(file) != FollowedFiles::Kind::kFile) return std::nullopt;
  const std::string name = given.value_or(BaseName(folder));
  // Channels given one by one reach the same folder again and again, so the span is listed the
  // first time only, while each caller still gets its name.
  const bool known = std::any_of(spans.begin(), spans.end(),
                                 [&](const FoundSpan& span) { return span.name == name; });
  if (!known) spans.push_back({name, file});
  return name;
}

// The trunks a path gives, and the spans they are channels of.
void Follower::Find(const TrunkPath& path, std::vector<Found>& found,
                    std::vector<FoundSpan>& spans) {
  // Sorts a path into one of three cases: not a folder, a folder that is one trunk, or a folder
  // that holds trunks. Only the last can add several entries to found.
  const FollowedFiles::Kind kind = files_.KindOf(path.path);
  // A path that does not exist comes here too, and still gives a trunk, so that Follow can show on
  // the board what is wrong with it.
  if (kind != FollowedFiles::Kind::kFolder) {
    // A channel's recording given alone: its folder may be a span's.
    const std::string folder = std::filesystem::path(path.path).parent_path().string();
    found.push_back({TrunkName(path.name, path.path, ""), path.path, false,
                     SpanOfFolder(folder, std::nullopt, spans).value_or("")});
    return;
  }
  std::vector<std::string> trunks;
  bool day_files = false;
  for (const std::string& entry : files_.Entries(path.path)) {
    // One day file is enough to make the whole folder a single trunk, whatever folders or other
    // recordings lie beside it.
    if (IsDayFileName(entry)) {
      day_files = true;
      continue;
    }
    // Files without the recording extension, such as the span's own events file, are passed over
    // and do not count as trunks.
    const FollowedFiles::Kind entry_kind = files_.KindOf(Joined(path.path, entry));
    if (entry_kind == FollowedFiles::Kind::kFolder ||
        (entry_kind == FollowedFiles::Kind::kFile && entry.ends_with(kDayFileExtension))) {
      trunks.push_back(entry);
    }
  }
  if (day_files || trunks.empty()) {
    // A channel's day folder given alone: its parent may be a span's.
    const std::string parent = std::filesystem::path(path.path).parent_path().string();
    found.push_back({TrunkName(path.name, path.path, ""), path.path, true,
                     SpanOfFolder(parent, std::nullopt, spans).value_or("")});
    return;
  }
  const std::string span = SpanOfFolder(path.path, path.name, spans).value_or("");
  // A folder of trunks: a new one in it is found when it appears.
  if (std::find(watched_folders_.begin(), watched_folders_.end(), path.path) ==
      watched_folders_.end()) {
    watched_folders_.push_back(path.path);
    watch_.Watch(path.path);
  }
  for (const std::string& entry : trunks) {
    const std::string source = Joined(path.path, entry);
    found.push_back({TrunkName(path.name, source, "in"), source,
                     files_.KindOf(source) == FollowedFiles::Kind::kFolder, span});
  }
}

// The order matters: names are made unique first, then old trunks go before new ones come, so that
// a name whose source or kind has changed is removed and added afresh with its offset at 0.
std::vector<std::string> Follower::Rescan() {
  std::vector<Found> found;
  std::vector<FoundSpan> spans;
  for (const TrunkPath& path : paths_) Find(path, found, spans);
  std::vector<std::string> twice;
  std::set<std::string> names;
  std::vector<Found> unique;
  for (Found& trunk : found) {
    // The first trunk with a name keeps it, in the order of the paths given. A name found three
    // times is therefore reported twice.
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
    if (same != unique.end()) {
      ++it;
      continue;
    }
    // A daily trunk has two watches, on its folder for the next day's file and on the file it
    // reads, and both end here.
    if (!it->second.file.empty()) watch_.Unwatch(it->second.file);
    if (it->second.daily) watch_.Unwatch(it->second.source);
    {
      const std::lock_guard lock(board_.mutex());
      board_.Remove(it->first);
    }
    it = trunks_.erase(it);
  }
  for (const Found& trunk : unique) {
    // A trunk that was kept goes on with its file and offset, so what it has already read is not
    // fed to the board again.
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
  // Trunks kept from before are followed again as well as the new ones, which picks up a day file
  // that has appeared meanwhile.
  for (auto& [name, followed] : trunks_) Follow(name, followed);
  {
    const std::lock_guard lock(board_.mutex());
    // Built anew rather than amended, so trunks that are gone or no longer in a span leave no
    // entry. It must be ready before RescanSpans, which goes through it to show each span's alarms
    // on its trunks.
    span_of_.clear();
    for (const Found& trunk : unique) {
      if (!trunk.span.empty()) span_of_[trunk.name] = trunk.span;
    }
  }
  RescanSpans(std::move(spans));
  return twice;
}

// The spans found followed, those gone dropped with their series.
void Follower::RescanSpans(std::vector<FoundSpan> found) {
  for (auto it = spans_.begin(); it != spans_.end();) {
    const auto same = std::find_if(found.begin(), found.end(), [&](const FoundSpan& f) {
      return f.name == it->first && f.file == it->second.file;
    });
    if (same != found.end()) {
      ++it;
      continue;
    }
    watch_.Unwatch(it->second.file);
    {
      const std::lock_guard lock(board_.mutex());
      // The series are removed while the entry still owns the metrics object; after the erase
      // below the reference would dangle.
      board_.metrics().RemoveSpan(*it->second.metrics);
    }
    it = spans_.erase(it);
  }
  for (const FoundSpan& span : found) {
    if (spans_.contains(span.name)) continue;
    FollowedSpan& followed = spans_[span.name];
    followed.file = span.file;
    {
      const std::lock_guard lock(board_.mutex());
      // The metrics come first because the alarms are constructed on them.
      followed.metrics = board_.metrics().AddSpan(span.name);
      followed.alarms = std::make_unique<SpanAlarms>(*followed.metrics);
    }
    watch_.Watch(followed.file);
  }
  // Spans kept from before are read too, even without new bytes, so that a trunk just added to one
  // gets its standing alarms.
  for (auto& [name, span] : spans_) ReadSpan(name, span);
}

void Follower::ReadSpan(const std::string& name, FollowedSpan& span) {
  try {
    // A file shorter than what was already read cannot be the same one grown: with 900 bytes read
    // and a size of 200, reading starts again from 0.
    if (files_.Size(span.file) < span.offset) {
      const std::lock_guard lock(board_.mutex());
      span.alarms->Begin();  // written anew
      span.offset = 0;
    }
    for (;;) {
      const std::string bytes = files_.Read(span.file, span.offset, kReadPiece);
      if (bytes.empty()) break;
      // The offset moves by the bytes received, not by the size asked for, so a short piece leaves
      // no gap. An empty piece ends the loop.
      span.offset += bytes.size();
      const std::lock_guard lock(board_.mutex());
      span.alarms->Take(bytes);
    }
  } catch (const FollowedFileError&) {
    // Gone or unreadable: the alarms stand as last read until a rescan drops the span.
  }
  ShowSpanAlarms(name, span);
}

void Follower::ShowSpanAlarms(const std::string& name, const FollowedSpan& span) {
  const std::lock_guard lock(board_.mutex());
  const std::string standing = span.alarms->Standing();
  for (const auto& [trunk_name, span_name] : span_of_) {
    if (span_name != name) continue;
    LiveTrunk* trunk = board_.Find(trunk_name);
    // Skipping a trunk that already shows the same text keeps a read that changed nothing from
    // publishing its state again.
    if (!trunk || trunk->span_alarms() == standing) continue;
    trunk->SetSpanAlarms(standing);
    board_.PublishState(*trunk);
  }
}

// The file the trunk follows now: its own, or its folder's latest day file.
void Follower::Follow(const std::string& name, Followed& followed) {
  // An empty file from here on means that there is nothing to follow, and problem then says why.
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
  // The empty case enters even when nothing was followed before, so the problem is brought up to
  // date on each try.
  if (file != followed.file || file.empty()) {
    if (!followed.file.empty() && file != followed.file) {
      // This must come before the offset is reset and before the lock, which Read takes itself. If
      // 5000 bytes were read and the old day file ended at 5400, the last 400 would otherwise be
      // lost.
      Read(name, followed);  // the rest of the day before
      watch_.Unwatch(followed.file);
    }
    const std::lock_guard lock(board_.mutex());
    LiveTrunk* trunk = board_.Find(name);
    if (!trunk) return;
    if (file.empty()) {
      if (trunk->file().empty()) trunk->SetProblem(problem);
      board_.PublishState(*trunk);
      // With the name cleared, a file that comes back differs from it even under the same path, so
      // it is begun anew from offset 0.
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

void Follower::Read(const std::string& name, Followed& followed) {
  if (followed.file.empty()) return;
  // Gathers all the pieces into one publication at the end, instead of one for each piece of a
  // long catch-up.
  bool changed = false;
  try {
    if (files_.Size(followed.file) < followed.offset) {
      // Cut short or written anew: a new recording under the same name.
      const std::lock_guard lock(board_.mutex());
      if (LiveTrunk* trunk = board_.Find(name)) trunk->BeginFile(followed.file);
      followed.offset = 0;
      changed = true;
    }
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
    const std::lock_guard lock(board_.mutex());
    // The offset stays as it was, so a later call goes on from the last piece taken if the file
    // can be read again.
    if (LiveTrunk* trunk = board_.Find(name)) trunk->SetProblem(error.what());
    changed = true;
  }
  if (changed) {
    const std::lock_guard lock(board_.mutex());
    if (const LiveTrunk* trunk = board_.Find(name)) board_.PublishState(*trunk);
  }
}

void Follower::Changed(const std::string& path) {
  // A rescan already reads every trunk and span, so nothing is left to do after it. Paths are
  // compared as plain text and must be spelled as they were when watched.
  if (std::find(watched_folders_.begin(), watched_folders_.end(), path) != watched_folders_.end()) {
    Rescan();
    return;
  }
  for (auto& [name, span] : spans_) {
    if (span.file == path) ReadSpan(name, span);
  }
  for (auto& [name, followed] : trunks_) {
    // A change to the file being read needs only a read. A change at the source needs Follow when
    // the file must be chosen again: a daily folder may hold a new day, and a trunk without a file
    // may now have one.
    if (followed.file == path) {
      Read(name, followed);
    } else if (followed.source == path && (followed.daily || followed.file.empty())) {
      Follow(name, followed);
    }
  }
}

void Follower::CatchUp() {
  // Only files already chosen are read here; new day files, trunks and spans are left to Follow
  // and Rescan.
  for (auto& [name, followed] : trunks_) Read(name, followed);
  for (auto& [name, span] : spans_) ReadSpan(name, span);
}

}  // namespace veltrano::serve
