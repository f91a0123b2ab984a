// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/recording_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "formats/trace.h"
#include "text/quoted_text.h"

namespace veltrano {
namespace {

// A file's end without a line end that is longer than this, or holds a carriage return, is no
// torn line of a recording but lines ended another way: it is left, and the header only begins
// on a new line.
constexpr std::size_t kTornLineLimit = 64;

}  // namespace

Recording::Recording(std::unique_ptr<RecordingFile> file, std::string_view port_setting,
                     PreciseClock& clock, std::string_view trunk)
    : file_(std::move(file)), port_setting_(port_setting), trunk_(trunk), clock_(clock) {
  BeginFile(clock_.ReadLocalTime(), true);
}

Recording::Recording(DayFileOpener open_day, std::string_view port_setting, PreciseClock& clock,
                     std::string_view trunk)
    : open_day_(std::move(open_day)), port_setting_(port_setting), trunk_(trunk), clock_(clock) {
  const LocalTime now = clock_.ReadLocalTime();
  file_ = open_day_(now.date);
  BeginFile(now, true);
}

std::string Recording::TakeOverExisting(std::chrono::year_month_day today, bool run_start) {
  date_ = today;
  last_time_of_day_us_ = -1;
  held_ = false;
  std::string contents;
  file_->ReadBack(contents);
  if (contents.empty()) return {};
  std::string lines;
  std::size_t whole = contents.rfind('\n') + 1;  // 0 when there is no line end at all
  if (whole < contents.size()) {
    const std::string_view rest = std::string_view(contents).substr(whole);
    if (rest.size() <= kTornLineLimit && rest.find('\r') == std::string_view::npos) {
      file_->CutBack(rest.size());
      lines = FormatTornLineComment(rest);
    } else {
      lines = "\n";
      whole = contents.size();
    }
  }
  // A run before this one that ended without its stop mark (killed, a power cut) gets it now,
  // at the last time its file shows: what came after that was not watched.
  if (run_start) {
    if (const std::optional<std::int64_t> end =
            UnstoppedEnd(std::string_view(contents).substr(0, whole))) {
      lines += FormatTraceMark(MarkKind::kStop, *end);
    }
  }
  // The file's last date and event time (the first line may be cut when the file holds more
  // than ReadBack gives).
  const std::size_t first = contents.size() == kReadBackLimit ? contents.find('\n') + 1 : 0;
  const TraceEnd file_end =
      ReadTraceEnd(std::string_view(contents).substr(first, whole - std::min(first, whole)));
  if (file_end.reached_day) {
    const std::int64_t reached = *file_end.reached_day;
    const std::chrono::year_month_day reached_date = TraceDate(reached * kMicrosecondsPerDay);
    if (reached_date >= today) {
      date_ = reached_date;
      if (file_end.last_event_time && TraceDay(*file_end.last_event_time) == reached) {
        last_time_of_day_us_ = TraceMicrosecondOfDay(*file_end.last_event_time);
      }
    }
  }
  return lines;
}

void Recording::BeginFile(const LocalTime& now, bool run_start) {
  try {
    std::string lines = TakeOverExisting(now.date, run_start);
    lines += FormatRecordingHeader(port_setting_, date_, now.utc_offset_s, trunk_);
    offset_ = now.utc_offset_s;
    if (run_start) {
      // The run's start mark, never before what the file holds.
      std::int64_t start = now.time_of_day_us;
      if (now.date < date_ || start < last_time_of_day_us_) {
        start = std::max<std::int64_t>(last_time_of_day_us_, 0);
      }
      lines += FormatTraceMark(MarkKind::kStart, start);
      last_time_of_day_us_ = start;
    }
    Append(lines);
    // The header is made durable at once: the file exists, and says what it is, from the start.
    Sync(clock_.ReadSteadyMicroseconds());
  } catch (const RecordingFailed&) {
    failed_ = true;
    file_->Discard();
    throw;
  }
}

void Recording::Record(std::uint8_t value) {
  const LocalTime now = clock_.ReadLocalTime();
  std::string lines;
  if (now.date > date_) {
    if (open_day_) {
      // The old day's file is made durable and closed before the new one begins.
      Sync(clock_.ReadSteadyMicroseconds());
      file_.reset();
      file_ = open_day_(now.date);
      BeginFile(now, false);
    }
  }
  lines = DateLine(now);
  // Nothing in a recording goes back: while the clock stands behind the last event written (it
  // was put back, within the day or across midnight, or stands behind the file appended to),
  // the events keep that time, and a comment says so once.
  std::int64_t time_of_day_us = now.time_of_day_us;
  if (now.date < date_ || time_of_day_us < last_time_of_day_us_) {
    if (!held_) lines += FormatClockHeldComment();
    held_ = true;
    time_of_day_us = std::max<std::int64_t>(last_time_of_day_us_, 0);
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
  // The stop mark: the line was watched until now (never before the last event's time).
  const LocalTime now = clock_.ReadLocalTime();
  const std::string lines = DateLine(now);
  std::int64_t time_of_day_us = now.time_of_day_us;
  if (now.date < date_ || time_of_day_us < last_time_of_day_us_) {
    time_of_day_us = std::max<std::int64_t>(last_time_of_day_us_, 0);
  }
  Append(lines + FormatTraceMark(MarkKind::kStop, time_of_day_us));
  Sync(clock_.ReadSteadyMicroseconds());
  file_.reset();
}

std::string Recording::DateLine(const LocalTime& now) {
  if (now.date > date_) {
    date_ = now.date;
    offset_ = now.utc_offset_s;
    last_time_of_day_us_ = -1;  // a new day's times begin again
    return FormatTraceDate(now.date, now.utc_offset_s);
  }
  if (now.date == date_ && now.utc_offset_s && offset_ && *now.utc_offset_s != *offset_) {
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

void Recording::Append(std::string_view bytes) {
  try {
    file_->Append(bytes);
  } catch (const RecordingFailed&) {
    failed_ = true;
    throw;
  }
}

void Recording::Sync(std::int64_t steady_us) {
  try {
    file_->Sync();
  } catch (const RecordingFailed&) {
    failed_ = true;
    throw;
  }
  if (!file_->StillNamed()) {
    failed_ = true;
    throw RecordingFailed(ENOENT, std::string(kRecordingUnnamedText));
  }
  last_sync_us_ = steady_us;
  sync_pending_ = false;
}

}  // namespace veltrano
