// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms of a span as its span.events file tells them, taken in as the file grows: each
// line "HH:MM:SS.ffffff ALARM DIRECTION raised|cleared" sets the alarm's gauge, each
// "HH:MM:SS.ffffff packets-lost|packets-reordered DIRECTION COUNT" adds to its counter; the
// comment lines (the header, the dates) and lines of no event known here are passed over.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "apps/serve/metrics.h"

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
  std::string partial_;
  std::array<std::array<bool, e1::kDirections>, kSpanAlarmCount> standing_{};
};

}  // namespace veltrano::serve
