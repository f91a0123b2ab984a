// SPDX-License-Identifier: GPL-3.0-or-later
// Finds the trunks of the paths given and follows their recordings as they grow. A path is a
// recording file (one trunk, named by the file without ".trace"), or a folder:
//  - a folder of day files as `veltrano-record --daily` writes it (YYYY-MM-DD.trace), or one
//    still empty, is one trunk named by the folder; its latest day file is followed, and when
//    the next day's file appears the trunk goes on in it;
//  - any other folder holds trunks: each folder and each recording file in it is one (a span's
//    chNN folders or files, or the recorder's state folder with a folder per trunk).
// A name given for a path names its trunk, or prefixes the names of the trunks it holds
// ("NAME/ch01"). A folder that holds span.events is a span: its channels are trunks as above,
// and its span.events is followed too, the span's alarms exported under the span's name (the
// name given for the folder, else the folder's own). Rescan() looks at the paths again (new trunks
// are added, vanished ones go).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/followed_files.h"
#include "platform/machine/serve_machine.h"
#include "formats/day_files.h"
#include "apps/serve/board.h"
#include "apps/serve/span_alarms.h"

namespace veltrano::serve {

// A file grows by at most this much at a time into the analysis, so that the board's lock is
// held only briefly while a large recording is caught up with.
inline constexpr std::size_t kReadPiece = 1 << 20;

struct TrunkPath {
  std::optional<std::string> name;
  std::string path;
};

class Follower {
 public:
  Follower(Board& board, FollowedFiles& files, ServeMachine& watch, std::vector<TrunkPath> paths,
           std::optional<SignallingType> system);

  // Looks at the paths (again), adds the trunks found and drops those gone, and reads what is
  // new. Gives the names that two trunks would have (the later one is left out).
  std::vector<std::string> Rescan();
  // Something changed at the path (a followed file or a watched folder).
  void Changed(const std::string& path);
  // Reads whatever every trunk's file has that was not read.
  void CatchUp();

 private:
  struct Followed {
    std::string source;  // the path given or found
    bool daily = false;  // a folder of day files
    std::string file;    // the file followed; empty while a daily folder has none
    std::uint64_t offset = 0;
  };
  struct Found {
    std::string name;
    std::string source;
    bool daily;
    std::string span;  // the span it is a channel of, if any
  };
  struct FollowedSpan {
    std::string file;  // its span.events
    std::uint64_t offset = 0;
    std::unique_ptr<SpanMetrics> metrics;
    std::unique_ptr<SpanAlarms> alarms;
  };
  struct FoundSpan {
    std::string name;
    std::string file;
  };
  void Find(const TrunkPath& path, std::vector<Found>& found, std::vector<FoundSpan>& spans);
  std::optional<std::string> SpanOfFolder(const std::string& folder,
                                          const std::optional<std::string>& given,
                                          std::vector<FoundSpan>& spans);
  void RescanSpans(std::vector<FoundSpan> found);
  void ReadSpan(const std::string& name, FollowedSpan& span);
  // The span's standing alarms shown on its channels' trunks.
  void ShowSpanAlarms(const std::string& name, const FollowedSpan& span);
  std::optional<std::string> LatestDayFile(const std::string& folder);
  void Follow(const std::string& name, Followed& followed);
  void Read(const std::string& name, Followed& followed);
  std::string TrunkName(const std::optional<std::string>& given, const std::string& path,
                        const std::string& prefix);

  Board& board_;
  FollowedFiles& files_;
  ServeMachine& watch_;
  std::vector<TrunkPath> paths_;
  std::optional<SignallingType> system_;
  std::map<std::string, Followed> trunks_;
  std::map<std::string, std::string> span_of_;  // trunk name to span name
  std::map<std::string, FollowedSpan> spans_;
  std::vector<std::string> watched_folders_;
};

}  // namespace veltrano::serve
