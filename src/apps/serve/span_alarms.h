// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms of a span as its span.events file tells them (formats/span_events.h), taken in as
// the file grows: each alarm or pseudowire failure sets its gauge, each count of packets lost or
// reordered adds to its counter; what the reader passes over moves nothing.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "apps/serve/metrics.h"
#include "formats/span_events.h"

namespace veltrano::serve {

class SpanAlarms {
 public:
  explicit SpanAlarms(SpanMetrics& metrics) : metrics_(metrics) {}
  // Bytes of the file as they come; a line not yet ended waits for its end.
  void Take(std::string_view bytes);
  // The file is read anew from its start: every alarm is cleared.
  void Begin();
  // The alarms standing, "ais forward, remote-alarm backward"; empty when none.
  std::string Standing() const;

 private:
  void Line(std::string_view line);
  SpanMetrics& metrics_;
  SpanEventsReader reader_;
  std::string partial_;
  std::array<std::array<bool, e1::kDirections>, kSpanAlarmCount> standing_{};
};

}  // namespace veltrano::serve
