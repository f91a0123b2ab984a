// SPDX-License-Identifier: GPL-3.0-or-later
// A followed trunk's metrics as a sink: its series (metrics.h) set from the interpretation of
// its line, the metering pulses of a call counted as they come.
#pragma once

#include <functional>
#include <optional>

#include "apps/serve/metrics.h"
#include "sinks/sink.h"

namespace veltrano::serve {

// A recording time (microseconds since the midnight of day 0, day 0 being 1970-01-01 in a dated
// recording) as seconds since 1970-01-01 UTC; nothing for an undated one.
using UnixTime = std::function<std::optional<double>(std::int64_t time, bool dated)>;

class MetricsSink : public analysis::Sink {
 public:
  // in_progress: the call in progress as far as it has gone, or nullptr.
  MetricsSink(TrunkMetrics& series, UnixTime unix_time,
              std::function<const analysis::Call*()> in_progress)
      : series_(series), unix_time_(std::move(unix_time)), in_progress_(std::move(in_progress)) {}

  void BeginInput(const analysis::InputInfo& info) override { info_ = &info; }
  void OnChange(const analysis::InterpretedChange& change) override;
  void OnFinding(const analysis::Finding& finding) override { series_.Finding(finding.kind); }
  void OnCall(const analysis::Call& call) override;

 private:
  TrunkMetrics& series_;
  UnixTime unix_time_;
  std::function<const analysis::Call*()> in_progress_;
  const analysis::InputInfo* info_ = nullptr;
  std::optional<int> call_;
  std::size_t metered_ = 0;  // the call in progress's metering pulses counted so far
};

}  // namespace veltrano::serve
