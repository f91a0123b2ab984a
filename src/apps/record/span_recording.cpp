// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/record/span_recording.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "apps/record/recording_output.h"
#include "formats/day_files.h"
#include "formats/trace.h"
#include "platform/process/settings_error.h"
#include "platform/process/stop_requests.h"
#include "sources/recording_port.h"
#include "sources/span_port.h"
#include "sources/span_source.h"

namespace veltrano {
namespace {

// The recordings' clock: the time of the span event being written, the steady count the
// machine's (so that the files are made durable once a second of the run, not of the capture).
class SpanEventClock : public PreciseClock {
 public:
  explicit SpanEventClock(PreciseClock& steady) : steady_(steady) {}
  void Set(std::int64_t utc_us) { now_ = LocalTimeOfUtc(utc_us); }
  LocalTime ReadLocalTime() override { return now_; }
  std::int64_t ReadSteadyMicroseconds() override { return steady_.ReadSteadyMicroseconds(); }

 private:
  PreciseClock& steady_;
  LocalTime now_;
};

std::string PathIn(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

// span.events: a header as a recording's, the events with a date line at every day crossed.
class SpanEventsFile {
 public:
  SpanEventsFile(std::unique_ptr<RecordingFile> file, std::string_view setting, LocalTime first)
      : file_(std::move(file)), date_(first.date) {
    Append(FormatSpanEventsHeader(setting, first.date));
  }
  void Write(const LocalTime& at, const AlarmChange& alarm) {
    if (at.date != date_) {
      date_ = at.date;
      Append(FormatTraceDate(date_));
    }
    Append(FormatSpanEventLine(at.time_of_day_us, alarm));
  }
  void Sync() { file_->Sync(); }

 private:
  void Append(std::string_view bytes) { file_->Append(bytes); }
  std::unique_ptr<RecordingFile> file_;
  std::chrono::year_month_day date_;
};

}  // namespace

std::string ChannelName(int channel) {
  std::array<char, 16> name{};
  std::snprintf(name.data(), name.size(), "ch%02d", channel);
  return name.data();
}

namespace {

// One run of the span recorder, in its steps: the setting and the folder checked, the input read
// and checked before anything is made, the files made, then the events written until the end of
// the input or a request to end. A step that fails has told the user; it gives the exit status.
class SpanRecordingRun {
 public:
  SpanRecordingRun(const RecordOptions& options, RecorderMachine& machine)
      : output_(options.output),
        setting_value_(options.port),
        machine_(machine),
        clock_(machine.clock) {}

  int Run() {
    if (auto refused = CheckSetting()) return *refused;
    if (auto refused = ReadInput()) return *refused;
    if (auto refused = MakeFiles()) return *refused;
    return Record();
  }

 private:
  int Refuse(const std::string& line) {
    SayAsRecorder(machine_.errors, line);
    return kBadUsageExitCode;
  }
  int Fail(const std::string& line) {
    SayAsRecorder(machine_.errors, line);
    return kFailureExitCode;
  }

  // The span of the setting, and the folder it goes into.
  std::optional<int> CheckSetting() {
    try {
      span_ = ParseSpanSetting(setting_value_, kPortSettingName);
    } catch (const SettingsError& error) {
      return Refuse(AsPortOption(error.what()));
    }
    if (machine_.spans == nullptr) return Refuse(setting_value_ + ": spans are not recorded here");
    if (output_.path == kStandardOutputRecording) {
      return Refuse(AboutText(output_.path, kSpanToStandardOutputText));
    }
    if (!machine_.files.IsFolder(output_.path)) {
      return Refuse(AboutText(output_.path, kNoSpanFolderText));
    }
    return std::nullopt;
  }

  // The input is checked before any file is made: a file or capture is read whole (a span's
  // events are few beside its octets), a live source's start.
  std::optional<int> ReadInput() {
    const auto* satop = std::get_if<SatopSetting>(&span_.source);
    const bool live = satop != nullptr && satop->live;
    try {
      source_ = OpenSpanSource(span_, setting_value_, *machine_.spans);
      if (live && !source_->notice().empty()) SayAsRecorder(machine_.errors, source_->notice());
      more_ = source_->Read(events_);
      while (!live && more_) more_ = source_->Read(events_);
      if (!live && !source_->notice().empty()) SayAsRecorder(machine_.errors, source_->notice());
    } catch (const SettingsError& error) {
      return Refuse(AsPortOption(error.what()));
    } catch (const CaptureError& error) {
      // Bad input is refused before anything is written.
      return Refuse(AsPortOption(error.what()));
    }
    clock_.Set(events_.empty() ? 0 : events_.front().time);
    return std::nullopt;
  }

  // The file a channel writes now, for the messages.
  std::string FileOf(int channel) {
    const std::string name = PathIn(output_.path, ChannelName(channel));
    return output_.daily ? DayFilePath(name, clock_.ReadLocalTime().date).string()
                         : name + std::string(kDayFileExtension);
  }

  // A recording a channel (of the one channel named, or of all 30) and span.events.
  std::optional<int> MakeFiles() {
    // A day's file that exists is appended to, as a single trunk's; so is span.events then.
    const ExistingRecording existing =
        output_.append || output_.daily ? ExistingRecording::kAppend : ExistingRecording::kRefuse;
    std::string current;
    try {
      for (int channel = kFirstSpanChannel; channel <= kLastSpanChannel; ++channel) {
        if (span_.channel != 0 && channel != span_.channel) continue;
        const std::string channel_setting =
            span_.channel != 0 ? setting_value_ : ChannelSettingText(setting_value_, channel);
        // The trunk of a channel, as the analysis of the span names it: NAME/chNN.
        const std::string trunk =
            output_.trunk.empty() ? std::string() : output_.trunk + "/" + ChannelName(channel);
        if (output_.daily) {
          const std::string folder = PathIn(output_.path, ChannelName(channel));
          if (const int error = machine_.files.MakeFolder(folder); error != 0) {
            return Refuse(AboutText(folder, kCannotCreateFolderText, std::strerror(error)));
          }
          current = FileOf(channel);
          recordings_[channel] = std::make_unique<Recording>(DayFilesIn(folder, machine_.files),
                                                             channel_setting, clock_, trunk);
        } else {
          current = FileOf(channel);
          recordings_[channel] = std::make_unique<Recording>(
              machine_.files.Open(current, existing, RecordingLink::kRefuse), channel_setting,
              clock_, trunk);
        }
      }
      current = PathIn(output_.path, kSpanEventsFile);
      span_events_ = std::make_unique<SpanEventsFile>(
          machine_.files.Open(current, existing, RecordingLink::kRefuse), setting_value_,
          clock_.ReadLocalTime());
    } catch (const RecordingOpenError& error) {
      if (error.os_error() == EEXIST) return Refuse(AboutText(current, kExistingFileText));
      return Refuse(AboutText(current, kCannotCreateText, error.what()));
    } catch (const RecordingFailed& error) {
      return Refuse(AboutText(current, kCannotWriteText, error.what()));
    }
    return std::nullopt;
  }

  // The events read so far, each channel's change into its recording, the others into
  // span.events; the recordings made durable when due.
  void WriteEvents() {
    for (const Observation& event : events_) {
      clock_.Set(event.time);
      if (event.kind == Observation::Kind::kLineBits) {
        channel_ = event.channel;
        if (recordings_[event.channel]) recordings_[event.channel]->Record(event.line());
      } else if (event.kind == Observation::Kind::kAlarm) {
        span_events_->Write(clock_.ReadLocalTime(), event.alarm());
      }
    }
    events_.clear();
    for (auto& recording : recordings_) {
      if (recording && recording->sync_pending()) recording->SyncIfDue();
    }
  }

  void FinishFiles() {
    for (auto& recording : recordings_) {
      if (recording) recording->Finish();
    }
    span_events_->Sync();
  }

  int Record() {
    ScopedStopWatch stop_watch(machine_.stop);
    try {
      while (true) {
        WriteEvents();
        if (!more_ || machine_.stop.requested() != 0) break;
        more_ = source_->Read(events_);
      }
      FinishFiles();
    } catch (const RecordingFailed& error) {
      return Fail(AboutText(output_.path, kCannotWriteText, error.what()));
    } catch (const RecordingOpenError& error) {
      return Fail(AboutText(FileOf(channel_), kCannotCreateDayText, error.what()));
    } catch (const CaptureError& error) {
      // The capture failed during the recording (an interface that went away): the device is
      // what the user must hear of, and every channel's file says where the watch stopped.
      try {
        FinishFiles();
      } catch (const RecordingFailed&) {
      }
      return Fail(AboutText(setting_value_, kDeviceLostText, error.what()));
    } catch (const SettingsError& error) {
      return Fail(AsPortOption(error.what()));
    }
    return kRecordedExitCode;
  }

  const OutputOptions& output_;
  const std::string& setting_value_;
  RecorderMachine& machine_;
  SpanEventClock clock_;
  SpanSetting span_;
  std::unique_ptr<SpanSource> source_;
  std::vector<Observation> events_;
  bool more_ = true;
  std::array<std::unique_ptr<Recording>, kLastSpanChannel + 1> recordings_;
  std::unique_ptr<SpanEventsFile> span_events_;
  int channel_ = 0;  // the channel being recorded, for the messages
};

}  // namespace

int RecordSpanRun(const RecordOptions& options, RecorderMachine& machine) {
  return SpanRecordingRun(options, machine).Run();
}

}  // namespace veltrano
