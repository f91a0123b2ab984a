// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/record/recorder.h"

#include <optional>

#include "apps/record/status_line.h"

namespace veltrano {

void RecordUntilStopped(const RecorderParts& parts) {
  const std::int64_t start_us = parts.clock.ReadSteadyMicroseconds();
  std::optional<std::uint8_t> value;
  std::int64_t next_status_us = start_us;
  auto show = [&](std::int64_t now_us) {
    parts.status->Show(StatusLineText((now_us - start_us) / kMicrosecondsPerSecond,
                                      parts.port.recording().events(), value, parts.file_name(),
                                      parts.status_width));
  };
  // The sync wake-up stands exactly while a sync is pending.
  bool sync_armed = false;
  auto arm_sync = [&](bool pending) {
    if (parts.sync_wakeup == nullptr || pending == sync_armed) return;
    if (pending) {
      parts.sync_wakeup->Start(kRecordingSyncPeriodUs);
    } else {
      parts.sync_wakeup->Stop();
    }
    sync_armed = pending;
  };
  struct Disarm {
    decltype(arm_sync)& arm;
    ~Disarm() { arm(false); }
  } disarm{arm_sync};
  while (parts.stop == 0) {
    const std::uint8_t read = parts.port.ReadStatusPort();
    const bool changed = !value || *value != read;
    value = read;
    if (parts.status != nullptr) {
      const std::int64_t now_us = parts.clock.ReadSteadyMicroseconds();
      if (now_us >= next_status_us) {
        show(now_us);
        next_status_us = now_us + kStatusPeriodUs;
      }
    }
    arm_sync(parts.port.recording().sync_pending());
    if (!changed && parts.after_still_read && parts.stop == 0) parts.after_still_read();
  }
  parts.port.recording().Finish();
  if (parts.status != nullptr) {
    show(parts.clock.ReadSteadyMicroseconds());
    parts.status->End();
  }
}

}  // namespace veltrano
