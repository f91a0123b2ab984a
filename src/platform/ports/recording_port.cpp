#include "platform/ports/recording_port.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "formats/trace.h"

namespace veltrano {
namespace {

// How much of the end of a file appended to is looked at for the end of the run before.
constexpr std::size_t kRecordingTailScan = 4096;

constexpr std::string_view kClockHeldComment =
    "# the clock was put back: the events keep the time above until it has passed again\n";

}  // namespace

RecordingFailed::RecordingFailed(int os_error)
    : std::runtime_error(std::strerror(os_error)), os_error_(os_error) {}

Recording::Recording(std::unique_ptr<RecordingFile> file, std::string_view port_setting,
                     PreciseClock& clock)
    : file_(std::move(file)), port_setting_(port_setting), clock_(clock) {
  Start();
}

Recording::Recording(DayFileOpener open_day, std::string_view port_setting, PreciseClock& clock)
    : open_day_(std::move(open_day)), port_setting_(port_setting), clock_(clock) {
  file_ = open_day_(clock_.ReadLocalTime().date);
  Start();
}

void Recording::Start() {
  // A run before this one that ended without its stop mark (killed, a power cut) gets it now,
  // at the last time its file shows: what came after that was not watched.
  std::string before;
  if (const std::optional<std::int64_t> end = UnstoppedEnd(file_->Tail(kRecordingTailScan))) {
    before = FormatTraceMark(TraceMarkKind::kStop, *end);
  }
  const LocalTime now = clock_.ReadLocalTime();
  BeginFile(now, before, FormatTraceMark(TraceMarkKind::kStart, now.time_of_day_us));
  last_time_of_day_us_ = now.time_of_day_us;
}

void Recording::BeginFile(const LocalTime& now, std::string_view before, std::string_view after) {
  Append(std::string(before) + FormatRecordingHeader(port_setting_, now.date, now.utc_offset_s) +
         std::string(after));
  date_ = now.date;
  offset_ = now.utc_offset_s;
  last_time_of_day_us_ = -1;
  held_ = false;
  // The header is made durable at once: the file exists, and says what it is, from the start.
  Sync(clock_.ReadSteadyMicroseconds());
}

void Recording::Record(std::uint8_t value) {
  const LocalTime now = clock_.ReadLocalTime();
  std::string lines;
  if (now.date != date_) {
    if (open_day_) {
      // The old day's file is made durable and closed before the new one begins.
      Sync(clock_.ReadSteadyMicroseconds());
      file_.reset();
      file_ = open_day_(now.date);
      BeginFile(now, {}, {});
    }
  }
  lines = DateLine(now);
  // Nothing in a recording goes back: while the clock stands behind the last event written (it
  // was put back within the day), the events keep that time, and a comment says so once.
  std::int64_t time_of_day_us = now.time_of_day_us;
  if (time_of_day_us < last_time_of_day_us_) {
    if (!held_) lines += std::string(kClockHeldComment);
    held_ = true;
    time_of_day_us = last_time_of_day_us_;
  } else {
    held_ = false;
  }
  lines += FormatTraceEvent(time_of_day_us, value);
  Append(lines);  // one write for the change, a date line or comment with it
  last_time_of_day_us_ = time_of_day_us;
  ++events_;
  const std::int64_t steady_us = clock_.ReadSteadyMicroseconds();
  if (steady_us - last_sync_us_ >= kRecordingSyncPeriodUs) {
    Sync(steady_us);
  } else {
    sync_pending_ = true;
  }
}

std::string Recording::DateLine(const LocalTime& now) {
  if (now.date != date_) {
    date_ = now.date;
    offset_ = now.utc_offset_s;
    last_time_of_day_us_ = -1;  // a new day's times begin again
    return FormatTraceDate(now.date, now.utc_offset_s);
  }
  if (now.utc_offset_s && offset_ && *now.utc_offset_s != *offset_) {
    // Summer time begins or ends: the times from here on have the new offset; the last time
    // written, in it, is what they must not go back before.
    if (last_time_of_day_us_ >= 0) {
      last_time_of_day_us_ +=
          static_cast<std::int64_t>(*now.utc_offset_s - *offset_) * kMicrosecondsPerSecond;
    }
    offset_ = now.utc_offset_s;
    return FormatTraceDate(now.date, now.utc_offset_s);
  }
  return {};
}

void Recording::SyncIfDue() {
  const std::int64_t steady_us = clock_.ReadSteadyMicroseconds();
  if (steady_us - last_sync_us_ >= kRecordingSyncPeriodUs) Sync(steady_us);
}

void Recording::Finish() {
  if (failed_ || file_ == nullptr) return;
  // The stop mark: the line was watched until now (never before the last event's time).
  const LocalTime now = clock_.ReadLocalTime();
  const std::string lines = DateLine(now);
  const std::int64_t time_of_day_us = std::max(now.time_of_day_us, last_time_of_day_us_);
  Append(lines + FormatTraceMark(TraceMarkKind::kStop, time_of_day_us));
  Sync(clock_.ReadSteadyMicroseconds());
  file_.reset();
}

void Recording::Append(std::string_view bytes) {
  if (const int error = file_->Append(bytes); error != 0) {
    failed_ = true;
    throw RecordingFailed(error);
  }
}

void Recording::Sync(std::int64_t steady_us) {
  if (const int error = file_->Sync(); error != 0) {
    failed_ = true;
    throw RecordingFailed(error);
  }
  last_sync_us_ = steady_us;
  sync_pending_ = false;
}

}  // namespace veltrano
