// SPDX-License-Identifier: GPL-3.0-or-later
// What of the analysis an output shows: one call (--call N), a window of time (--from, --to), or
// the findings alone (--findings-only), for every format. The analysis itself sees everything
// (a call is known only from the whole line); the selection passes on what it takes to the
// writer, and the summary of everything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/call_analysis.h"
#include "sinks/sink.h"
#include "sources/inputs.h"

namespace veltrano::analysis {

struct OutputSelection {
  std::optional<int> call;
  std::string from;  // HH:MM[:SS[.f]] on the first input's first day, or YYYY-MM-DDTHH:MM[...]
  std::string to;    // as from; a time of day before from lies on the next day
  bool findings_only = false;
  bool any() const { return call || !from.empty() || !to.empty() || findings_only; }
};

// The reason a --from or --to text cannot be a time, or nothing (before any input is read).
std::optional<std::string> CheckSelectionTimes(const OutputSelection& selection);

// A sink in front of another: what the selection takes goes on to it.
class SelectingSink : public Sink {
 public:
  SelectingSink(Sink& next, OutputSelection selection)
      : next_(next), selection_(std::move(selection)) {}
  // An input begins (for the next sink too); the window's times are read against the first
  // input's first change.
  void BeginInput(const InputInfo& info) override {
    if (first_info_ == nullptr) first_info_ = &info;
    next_.BeginInput(info);
  }

  void OnChange(const InterpretedChange& change) override;
  void OnFinding(const Finding& finding) override;
  void OnLineEvent(const LineEvent& event) override;
  void OnCall(const Call& call) override;
  void OnSummary(const Summary& summary) override { next_.OnSummary(summary); }
  void Flush() override { next_.Flush(); }
  std::optional<std::string> CompletionWarning() const override {
    return next_.CompletionWarning();
  }
  bool any() const { return selection_.any(); }

 private:
  // Reads the window at the first change; throws AnalysisError for a date the input cannot have.
  void Resolve(std::int64_t first_time);
  bool InWindow(std::int64_t time) const {
    return (!from_ || time >= *from_) && (!to_ || time <= *to_);
  }

  Sink& next_;
  OutputSelection selection_;
  const InputInfo* first_info_ = nullptr;
  bool resolved_ = false;
  std::optional<std::int64_t> from_;
  std::optional<std::int64_t> to_;
};

}  // namespace veltrano::analysis
