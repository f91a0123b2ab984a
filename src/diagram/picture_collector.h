// SPDX-License-Identifier: GPL-3.0-or-later
// Gathers the interpretation of an input, change by change and call by call, and cuts the
// picture of one call or of a time window out of it (or the whole input, one call after
// another). It knows nothing of how the interpretation is made: the analysis hands it times,
// codes, phase names, findings and calls.
//
// Told beforehand what is to be drawn, it keeps only what that picture shows, so that its memory
// grows with the picture and not with the input: for a window, the changes inside it and the
// one before; for a call, the last second before the current change until the call begins, then
// the call. Past the most changes a picture can show it keeps nothing more and only counts.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagram/picture.h"

namespace veltrano::diagram {

// The room shown before a call's seizure and after its end, and after the input's last change.
inline constexpr Micros kCallMargin = kMicrosecondsPerSecond;

// What to draw: one call, a window of time, or (neither) the whole input.
struct DiagramSelection {
  std::optional<int> call;
  std::optional<Micros> from;
  std::optional<Micros> to;
};

// A call as the picture shows it.
struct CollectedCall {
  int number = 0;
  Micros start = 0;
  Micros end = 0;
  std::string digits;             // the number dialled
  std::vector<DigitMark> trains;  // each digit over its pulse train
  struct Pulse {
    Micros start, end;
  };
  std::vector<Pulse> metering;
};

// What a selection held when it was too full to keep: its changes and the calls in it.
struct Overfull {
  std::int64_t changes = 0;
  int calls = 0;
};

class PictureCollector {
 public:
  // `title` gives the file, the system and the date; the rest is filled in per picture. `keep`
  // is what will be drawn (by default the whole input); at most `most_changes` changes are kept.
  explicit PictureCollector(PictureTitle title, DiagramSelection keep = {},
                            std::size_t most_changes = std::numeric_limits<std::size_t>::max());

  // The line took `code` at `time` and stands in `phase` after it; `call` is the call the
  // change belongs to.
  void Change(Micros time, LineCode code, std::string_view phase,
              std::optional<int> call = std::nullopt);
  void Finding(Micros time, std::string text);
  void Call(CollectedCall call);

  bool Empty() const { return !first_; }
  bool HasCall(int number) const;
  // The selection to keep held more than the most changes: what it held; nothing otherwise.
  std::optional<Overfull> TooFull() const;
  // The changes kept, for a look at what the collector holds.
  std::size_t KeptChanges() const { return changes_.size(); }

  // The picture of the selection (the one kept, or inside it); nothing when it holds no time
  // of the input (a window outside it, a call that is not there) or was too full.
  std::optional<Picture> Build(const DiagramSelection& selection) const;

 private:
  struct PhasedChange {
    Micros time;
    LineCode code;
    std::uint16_t phase;  // in phase_names_
  };
  static constexpr Micros kNever = std::numeric_limits<Micros>::max();
  static constexpr Micros kEver = std::numeric_limits<Micros>::min();
  bool InWindow(Micros start, Micros end) const { return end >= from_ && start <= to_; }
  std::uint16_t PhaseIndex(std::string_view phase);
  // Forgets what lies wholly before the horizon, but the code in force there.
  void DropBefore(Micros horizon);
  // The selection is too full: forgets what it kept, and only counts from now on.
  void Overflow();

  PictureTitle title_;
  std::optional<int> call_;  // the call to keep, when one is
  Micros from_ = kEver;      // the window kept; for a call, known once the call ends
  Micros to_ = kNever;
  bool call_begun_ = false;  // a change of the call (or a later one) has come
  bool call_seen_ = false;   // the call itself has come, complete
  bool after_kept_ = false;  // the first change after the window is kept
  std::size_t most_changes_;
  std::optional<Micros> first_;  // the input's first and last change
  Micros last_ = 0;
  std::optional<Overfull> overfull_;
  std::vector<std::string> phase_names_;
  std::deque<PhasedChange> changes_;
  std::deque<FindingMark> findings_;
  std::deque<CollectedCall> calls_;
};

// A time given on the command line: "HH:MM[:SS[.f]]" on the day of `day_of` (its midnight), or
// "YYYY-MM-DDTHH:MM[:SS[.f]]" (a blank for the T as well) counted from the midnight of `date`.
std::optional<Micros> ParseDiagramTime(std::string_view text,
                                       const std::chrono::year_month_day& date, Micros day_of);
// Whether such a time gives its date (the second form).
bool DiagramTimeHasDate(std::string_view text);

}  // namespace veltrano::diagram
