// Trace files: a recorded course of the four signalling inputs, one event a line,
// "HH:MM:SS.hh VALUE", VALUE being the status byte as the port presents it in hexadecimal (A0 or
// 0xA0). "#" starts a comment; blank lines are ignored. A time earlier than the one before it
// lies on the next day. The replay and play sources stand on this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/clock.h"
#include "platform/process/settings.h"

namespace veltrano {

inline constexpr std::int64_t kHundredthsPerDay = 24LL * 60 * 60 * 100;

struct TraceEvent {
  // Hundredths of a second since the midnight that begins the first event's day; an event
  // after midnight counts on from there.
  std::int64_t time = 0;
  std::uint8_t value = 0;
  friend bool operator==(const TraceEvent&, const TraceEvent&) = default;
};

// A malformed trace, or one that cannot be read: the text names the file (and the line).
class TraceError : public SettingsError {
 public:
  using SettingsError::SettingsError;
};

// The events of a trace's text; file_name is for the messages. At least one event.
std::vector<TraceEvent> ParseTrace(std::string_view text, std::string_view file_name);
// Reads and parses the trace file at path.
std::vector<TraceEvent> LoadTraceFile(const std::string& path);

// The time of day of an event time.
TimeOfDay TraceTimeOfDay(std::int64_t time);

}  // namespace veltrano
