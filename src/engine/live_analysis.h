// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis of an input that is still being written (a recording followed as it grows, a
// line watched live): its changes as they come, and the line's clock moved on while none comes,
// so that a change is taken once it has stood the glitch limit and a wait is a finding once its
// limit has passed, as a receiver on the line would decide them.
//
// The clock keeps the input's own time base: the time of the last change, moved on by the steady
// clock since the input last had nothing new, less an allowance for the writer's delay between a
// change on the line and its line in the file. The allowance keeps the clock behind every change
// still to come, so the live analysis decides each change as the analysis of the finished input
// does.
#pragma once

#include <cstdint>

#include "engine/call_analysis.h"

namespace veltrano::analysis {

// The longest delay of a writer (the recorder: a reading, its time, its line) that the live
// clock allows for; decisions come this much later than the line's own time.
inline constexpr std::int64_t kLiveWriterAllowanceUs = 500'000;

class LiveAnalysis {
 public:
  explicit LiveAnalysis(CallAnalysis& analysis,
                        std::int64_t writer_allowance_us = kLiveWriterAllowanceUs)
      : analysis_(analysis), allowance_us_(writer_allowance_us) {}

  // The next change of the input.
  void Feed(const Change& change) {
    analysis_.Feed(change);
    last_time_ = change.time;
    any_change_ = true;
    anchored_ = false;
  }
  // The input has nothing new; the steady clock reads steady_us (microseconds, any origin that
  // does not move during the analysis).
  void Wait(std::int64_t steady_us) {
    if (!any_change_) return;  // no time of the input yet
    if (!anchored_) {
      anchored_ = true;
      anchor_steady_us_ = steady_us;
    }
    analysis_.AdvanceClock(last_time_ + (steady_us - anchor_steady_us_) - allowance_us_);
  }
  // The steady time at which Wait should next be called, when the steady clock reads steady_us
  // (nothing: only when more of the input comes).
  std::optional<std::int64_t> NextWake(std::int64_t steady_us) const {
    if (!any_change_) return std::nullopt;
    const std::optional<std::int64_t> decision = analysis_.NextDecision();
    if (!decision) return std::nullopt;
    const std::int64_t anchor = anchored_ ? anchor_steady_us_ : steady_us;
    return anchor + (*decision - last_time_) + allowance_us_;
  }

 private:
  CallAnalysis& analysis_;
  std::int64_t allowance_us_;
  bool any_change_ = false;
  std::int64_t last_time_ = 0;
  bool anchored_ = false;  // the wait since the last change has begun
  std::int64_t anchor_steady_us_ = 0;
};

}  // namespace veltrano::analysis
