// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/span_alarms.h"

#include <optional>

namespace veltrano::serve {

// Cuts the incoming bytes into lines, has the reader turn each into an event, and passes its alarm
// change on to the metrics. standing_ keeps the raised states for Standing, and Begin resets it
// together with the reader and the unfinished line.
void SpanAlarms::Take(std::string_view bytes) {
  for (;;) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) break;
    if (partial_.empty()) {
      Line(bytes.substr(0, end));
    } else {
      partial_.append(bytes.substr(0, end));
      Line(partial_);
      partial_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
  // Taking "ab" and then "c\nd" gives Line "abc" and leaves "d" here.
  partial_.append(bytes);
}

void SpanAlarms::Begin() {
  partial_.clear();
  reader_ = {};
  standing_ = {};
  metrics_.ClearAlarms();
}

void SpanAlarms::Line(std::string_view line) {
  const std::optional<Observation> event = reader_.Feed(line);
  if (!event) return;
  const AlarmChange& alarm = event->alarm();
  switch (alarm.which) {
    // Packet counts add up and have no standing state, so they return before standing_ is touched.
    case AlarmKind::kPacketsLost:
      metrics_.PacketsLost(alarm.direction, alarm.amount);
      return;
    case AlarmKind::kPacketsReordered:
      metrics_.PacketsReordered(alarm.direction, alarm.amount);
      return;
    default:
      break;
  }
  const int a = static_cast<int>(alarm.which);
  // Keeps the index inside standing_ for kinds without a row there.
  if (a >= kSpanAlarmCount) return;
  standing_[a][static_cast<int>(alarm.direction)] = alarm.raised();
  metrics_.Alarm(a, alarm.direction, alarm.raised());
}

std::string SpanAlarms::Standing() const {
  std::string text;
  for (int a = 0; a < kSpanAlarmCount; ++a) {
    for (int d = 0; d < e1::kDirections; ++d) {
      if (!standing_[a][d]) continue;
      if (!text.empty()) text += ", ";
      text += std::string(SpanAlarmName(a)) + " " + std::string(DirectionName(Direction(d)));
    }
  }
  return text;
}

}  // namespace veltrano::serve
