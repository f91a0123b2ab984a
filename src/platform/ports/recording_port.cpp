#include "platform/ports/recording_port.h"

#include <cstring>
#include <utility>

#include "formats/trace.h"

namespace veltrano {
namespace {

constexpr std::string_view kClockHeldComment =
    "# the clock was put back: the events keep the time above until it has passed again\n";

}  // namespace

RecordingFailed::RecordingFailed(int os_error)
    : std::runtime_error(std::strerror(os_error)), os_error_(os_error) {}

Recording::Recording(std::unique_ptr<RecordingFile> file, std::string_view port_setting,
                     PreciseClock& clock)
    : file_(std::move(file)), port_setting_(port_setting), clock_(clock) {
  BeginFile(clock_.ReadLocalTime().date);
}

Recording::Recording(DayFileOpener open_day, std::string_view port_setting, PreciseClock& clock)
    : open_day_(std::move(open_day)), port_setting_(port_setting), clock_(clock) {
  const std::chrono::year_month_day today = clock_.ReadLocalTime().date;
  file_ = open_day_(today);
  BeginFile(today);
}

void Recording::BeginFile(std::chrono::year_month_day date) {
  Append(FormatRecordingHeader(port_setting_, date));
  date_ = date;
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
      BeginFile(now.date);
    } else {
      lines = FormatTraceDate(now.date);
      date_ = now.date;
      last_time_of_day_us_ = -1;  // a new day's times begin again
    }
  }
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

void Recording::SyncIfDue() {
  const std::int64_t steady_us = clock_.ReadSteadyMicroseconds();
  if (steady_us - last_sync_us_ >= kRecordingSyncPeriodUs) Sync(steady_us);
}

void Recording::Finish() {
  if (failed_ || file_ == nullptr) return;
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
