// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/metrics_sink.h"

namespace veltrano::serve {

// Moves a trunk's series along with each interpreted change and each ended call. Both methods
// share metered_, the pulses already counted, and add only the difference.
void MetricsSink::OnChange(const analysis::InterpretedChange& change) {
  if (change.call && change.call != call_) metered_ = 0;
  call_ = change.call;
  const bool dated = info_ != nullptr && info_->dated;
  series_.Change(change.change.code, change.phase,
                 unix_time_(change.change.time, dated).value_or(0));
  if (const analysis::Call* call = in_progress_()) {
    if (call->metering.size() > metered_) {
      series_.Metering(static_cast<int>(call->metering.size() - metered_));
      metered_ = call->metering.size();
    }
  }
}

void MetricsSink::OnCall(const analysis::Call& call) {
  if (call.metering.size() > metered_) {
    series_.Metering(static_cast<int>(call.metering.size() - metered_));
  }
  // Cleared for the next call: with 3 of 5 pulses counted before, the block above adds 2.
  metered_ = 0;
  series_.CallEnded(call);
}

}  // namespace veltrano::serve
