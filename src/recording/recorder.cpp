/*
 * Reads the port until a stop is requested, showing a status line when one is wanted, and then
 * finishes the recording.
 */
#include "recording/recorder.h"

#include <optional>

#include "recording/status_line.h"

namespace veltrano {

void RecordUntilStopped(const RecorderParts& parts) {
  const std::int64_t start_us = parts.clock.ReadSteadyMicroseconds();
  // Empty until the first read, which therefore counts as a change.
  std::optional<std::uint8_t> value;
  std::int64_t next_status_us = start_us;
  auto show = [&](std::int64_t now_us) {
    parts.status->Show(StatusLineText((now_us - start_us) / kMicrosecondsPerSecond,
                                      parts.port.recording().events(), value, parts.file_name(),
                                      parts.status_width));
  };
  while (parts.stop == 0) {
    const std::uint8_t read = parts.port.ReadStatusPort();
    const bool changed = !value || *value != read;
    value = read;
    if (parts.status != nullptr) {
      const std::int64_t now_us = parts.clock.ReadSteadyMicroseconds();
      if (now_us >= next_status_us) {
        show(now_us);
        // Counted from now, not from the missed time, so a late pass delays the next line instead
        // of causing a burst.
        next_status_us = now_us + kStatusPeriodUs;
      }
    }
    // The stop flag is tested again so that a stop just requested is not held up by the hook.
    if (!changed && parts.after_still_read && parts.stop == 0) parts.after_still_read();
  }
  parts.port.recording().Finish();
  if (parts.status != nullptr) {
    show(parts.clock.ReadSteadyMicroseconds());
    parts.status->End();
  }
}

}  // namespace veltrano
