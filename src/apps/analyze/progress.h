// SPDX-License-Identifier: GPL-3.0-or-later
// How far a long analysis has come, on a status line of standard error when that is a terminal:
// "veltrano-analyze: 43% (12.3 MB of 28.6 MB)" while the size of the input is known, else
// "veltrano-analyze: 1234567 changes read". The line is shown first once the run has taken
// kProgressPeriodUs (a short run shows nothing), rewritten at most that often by the steady
// clock, and erased at the end and before any other line, so that the terminal is left as it
// was found. The clock is read once every kChangesBetweenLooks changes, so that the line costs
// the analysis next to nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/line_input.h"
#include "platform/process/precise_clock.h"
#include "platform/terminal/status_display.h"

namespace veltrano::analysis {

inline constexpr std::int64_t kProgressPeriodUs = 250'000;
inline constexpr std::uint32_t kChangesBetweenLooks = 4096;

class ProgressLine {
 public:
  // No display: nothing is ever shown.
  ProgressLine(StatusDisplay* display, PreciseClock& clock, std::string_view program);
  // How far the reading has come is not shown (the output goes to the same terminal as it
  // comes, and would mix with it); Say still is.
  void QuietWhileReading() { reading_display_ = nullptr; }
  ~ProgressLine() { Erase(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The bytes of all the inputs; nothing when not known (standard input, a capture).
  void set_total_bytes(std::optional<std::uint64_t> bytes) { total_ = bytes; }
  // The input being read now, whose BytesRead counts on from the inputs before it; nullptr
  // between inputs.
  void Reading(const TextLineReader* reader);
  // One change more has been read.
  void OnChange() {
    ++changes_;
    if (reading_display_ != nullptr && ++since_look_ == kChangesBetweenLooks) Look();
  }
  // A step that is not reading (drawing the diagram): shown at once, as it stands.
  void Say(std::string_view what);
  // Takes the line away (before another line, and at the end); nothing when none is shown.
  void Erase();

 private:
  void Look();
  std::string Text() const;

  StatusDisplay* display_;
  StatusDisplay* reading_display_;
  PreciseClock& clock_;
  std::string program_;
  std::optional<std::uint64_t> total_;
  const TextLineReader* reader_ = nullptr;
  std::uint64_t done_ = 0;  // the bytes of the inputs before the one being read
  std::uint64_t changes_ = 0;
  std::uint32_t since_look_ = 0;
  std::int64_t start_us_;
  std::int64_t shown_us_ = 0;
  bool shown_ = false;
};

}  // namespace veltrano::analysis
