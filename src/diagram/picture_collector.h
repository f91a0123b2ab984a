// Gathers the interpretation of an input, change by change and call by call, and cuts the
// picture of one call or of a time window out of it (or the whole input, one call after
// another). It knows nothing of how the interpretation is made: the analysis hands it times,
// codes, phase names, findings and calls.
#pragma once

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

class PictureCollector {
 public:
  // `title` gives the file, the system and the date; the rest is filled in per picture.
  explicit PictureCollector(PictureTitle title) : title_(std::move(title)) {}

  // The line took `code` at `time` and stands in `phase` after it.
  void Change(Micros time, LineCode code, std::string_view phase);
  void Finding(Micros time, std::string text);
  void Call(CollectedCall call);

  bool Empty() const { return changes_.empty(); }
  bool HasCall(int number) const;

  // The picture of the selection; nothing when it holds no time of the input (a window
  // outside it, a call that is not there).
  std::optional<Picture> Build(const DiagramSelection& selection) const;

 private:
  struct PhasedChange {
    Micros time;
    LineCode code;
    std::string phase;
  };
  PictureTitle title_;
  std::vector<PhasedChange> changes_;
  std::vector<FindingMark> findings_;
  std::vector<CollectedCall> calls_;
};

// A time given on the command line: "HH:MM[:SS[.f]]" on the day of `day_of` (its midnight), or
// "YYYY-MM-DDTHH:MM[:SS[.f]]" (a blank for the T as well) counted from the midnight of `date`.
std::optional<Micros> ParseDiagramTime(std::string_view text,
                                       const std::chrono::year_month_day& date, Micros day_of);
// Whether such a time gives its date (the second form).
bool DiagramTimeHasDate(std::string_view text);

}  // namespace veltrano::diagram
