// SPDX-License-Identifier: GPL-3.0-or-later
// The recording of a port: every read whose byte differs from the byte of the read before it
// (the first read included) becomes one event line of the recording format, with the local time
// of that read to the microsecond, written before the byte is handed on, so that the event is on
// its way to the file before anything is shown of the change. The file is made durable at most
// once a second while events come, and at every ending.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "formats/trace.h"
#include "platform/files/recording_file.h"
#include "platform/ports/status_port.h"
#include "platform/process/precise_clock.h"

namespace veltrano {

// The longest time an event written waits before it is made durable while the port is read.
inline constexpr std::int64_t kRecordingSyncPeriodUs = kMicrosecondsPerSecond;

// A write or sync of the recording that failed is a RecordingFailed
// (platform/files/recording_file.h).

// Why a recording stops when its file lost its name during the run (RecordingFailed, ENOENT).
inline constexpr std::string_view kRecordingUnnamedText =
    "the file was deleted or moved away during the recording, and what it gets is lost";

// The recording file's lines: the header block, the events, a date line at every midnight, or
// with a file per day a new file with its header. Nothing in a recording goes back: a local clock
// put back (a correction, the end of summer time, across midnight too) keeps the time of the
// event before it until the clock has passed that time again, with a comment line where that
// begins; a file appended to is read first, and its last date and time count as the event
// before. A line that the file's end cuts short (a write of an older run that failed, a power
// cut) is taken off it and kept in a comment, so that the new header begins on a line of its
// own. A file created here whose header cannot be written is removed again. After every sync the
// file must still be there under its name (RecordingFailed with kRecordingUnnamedText).
class Recording {
 public:
  // Opens the file of a day (throws RecordingOpenError when it cannot).
  using DayFileOpener = std::function<std::unique_ptr<RecordingFile>(std::chrono::year_month_day)>;

  // One file for the whole recording. Writes the header block and the start mark at once (after
  // a stop mark for a run before that ended uncleanly, when the file is appended to); throws
  // RecordingFailed. trunk: the name each header's trunk line gives (formats/trace.h); empty:
  // none.
  Recording(std::unique_ptr<RecordingFile> file, std::string_view port_setting, PreciseClock& clock,
            std::string_view trunk = {});
  // A file per local day: today's is opened at once (and begun as one file is), the next one at
  // the first event after midnight (its header alone: the run goes on). Throws
  // RecordingOpenError or RecordingFailed.
  Recording(DayFileOpener open_day, std::string_view port_setting, PreciseClock& clock,
            std::string_view trunk = {});
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // Writes the event of value read just now (a port's status byte, as the format keeps it), or of
  // line bits observed just now. Throws RecordingFailed.
  void Record(std::uint8_t value);
  void Record(const LineBits& bits) { Record(StatusOfLineBits(bits)); }
  // Whether an event written is not yet durable; then SyncIfDue on later reads makes it so once
  // the period since the last sync has passed.
  bool sync_pending() const { return sync_pending_; }
  void SyncIfDue();
  // Writes the stop mark and makes everything durable, at the end of the recording. Throws
  // RecordingFailed, unless a failure was already thrown (it is not told twice).
  void Finish();

  std::int64_t events() const { return events_; }
  // The date of the file's last date line: the day whose file is written.
  std::chrono::year_month_day date() const { return date_; }

 private:
  // The header of a file (and at the run's start its start mark), made durable.
  void BeginFile(const LocalTime& now, bool run_start);
  // What to write before the header of a file that holds lines already (at the run's start the
  // stop mark of a run before that ended uncleanly too); sets date_ and the last time from them.
  std::string TakeOverExisting(std::chrono::year_month_day today, bool run_start);
  // The date line that must come before a line written now: at a new day, or where the UTC
  // offset changed; empty when none.
  std::string DateLine(const LocalTime& now);
  void Append(std::string_view bytes);
  void Sync(std::int64_t steady_us);

  std::unique_ptr<RecordingFile> file_;
  DayFileOpener open_day_;
  std::string port_setting_;
  std::string trunk_;
  PreciseClock& clock_;
  std::chrono::year_month_day date_;
  std::optional<std::int32_t> offset_;  // the UTC offset of the last date line
  std::int64_t last_time_of_day_us_ = -1;
  std::int64_t last_sync_us_ = 0;
  std::int64_t events_ = 0;
  bool sync_pending_ = false;
  bool held_ = false;  // the clock stands behind the last event's time
  bool failed_ = false;
};

// The status port that records its source. Throws what the source throws, and RecordingFailed.
class RecordingPort : public StatusPort {
 public:
  RecordingPort(std::unique_ptr<StatusPort> source, std::unique_ptr<Recording> recording)
      : source_(std::move(source)), recording_(std::move(recording)) {}

  std::uint8_t ReadStatusPort() override {
    const std::uint8_t value = source_->ReadStatusPort();
    if (value != last_) [[unlikely]] {
      recording_->Record(value);
      last_ = value;
    } else if (recording_->sync_pending()) [[unlikely]] {
      recording_->SyncIfDue();
    }
    return value;
  }

  Recording& recording() { return *recording_; }

 private:
  // Before the first read: a value no byte has, so that the first read is an event.
  static constexpr int kNoRead = -1;

  std::unique_ptr<StatusPort> source_;
  std::unique_ptr<Recording> recording_;
  int last_ = kNoRead;
};

}  // namespace veltrano
