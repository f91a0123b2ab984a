// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/record/span_recording.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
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
  void Sync() {
    if (const int error = file_->Sync(); error != 0) throw RecordingFailed(error);
  }

 private:
  void Append(std::string_view bytes) {
    if (const int error = file_->Append(bytes); error != 0) throw RecordingFailed(error);
  }
  std::unique_ptr<RecordingFile> file_;
  std::chrono::year_month_day date_;
};

}  // namespace

std::string ChannelName(int channel) {
  std::array<char, 16> name{};
  std::snprintf(name.data(), name.size(), "ch%02d", channel);
  return name.data();
}

int RecordSpanRun(const RecordOptions& options, RecorderMachine& machine) {
  const OutputOptions& output = options.output;
  auto refuse = [&](const std::string& line) {
    SayAsRecorder(machine.errors, line);
    return kBadUsageExitCode;
  };
  const std::string& setting_value = options.port;
  SpanSetting span;
  try {
    span = ParseSpanSetting(setting_value, kPortSettingName);
  } catch (const SettingsError& error) {
    return refuse(AsPortOption(error.what()));
  }
  if (machine.spans == nullptr) return refuse(setting_value + ": spans are not recorded here");
  if (output.path == kStandardOutputRecording) {
    return refuse(AboutText(output.path, kSpanToStandardOutputText));
  }
  if (!machine.files.IsFolder(output.path))
    return refuse(AboutText(output.path, kNoSpanFolderText));

  // The input is checked before any file is made: a file or capture is read whole (a span's
  // events are few beside its octets), a live source's start.
  const auto* satop = std::get_if<SatopSetting>(&span.source);
  const bool live = satop != nullptr && satop->live;
  std::unique_ptr<SpanSource> source;
  std::vector<Observation> events;
  bool more = true;
  try {
    source = OpenSpanSource(span, setting_value, *machine.spans);
    if (live && !source->notice().empty()) SayAsRecorder(machine.errors, source->notice());
    more = source->Read(events);
    while (!live && more) more = source->Read(events);
    if (!live && !source->notice().empty()) SayAsRecorder(machine.errors, source->notice());
  } catch (const SettingsError& error) {
    return refuse(AsPortOption(error.what()));
  }

  SpanEventClock clock(machine.clock);
  clock.Set(events.empty() ? 0 : events.front().time);
  // A day's file that exists is appended to, as a single trunk's; so is span.events then.
  const ExistingRecording existing =
      output.append || output.daily ? ExistingRecording::kAppend : ExistingRecording::kRefuse;
  // The file a channel writes now, for the messages.
  auto file_of = [&](int channel) {
    const std::string name = PathIn(output.path, ChannelName(channel));
    return output.daily ? DayFilePath(name, clock.ReadLocalTime().date).string()
                        : name + std::string(kDayFileExtension);
  };
  std::array<std::unique_ptr<Recording>, kLastSpanChannel + 1> recordings;
  std::unique_ptr<SpanEventsFile> span_events;
  std::string current;
  try {
    for (int channel = kFirstSpanChannel; channel <= kLastSpanChannel; ++channel) {
      if (span.channel != 0 && channel != span.channel) continue;
      const std::string channel_setting =
          span.channel != 0 ? setting_value : ChannelSettingText(setting_value, channel);
      // The trunk of a channel, as the analysis of the span names it: NAME/chNN.
      const std::string trunk =
          output.trunk.empty() ? std::string() : output.trunk + "/" + ChannelName(channel);
      if (output.daily) {
        const std::string folder = PathIn(output.path, ChannelName(channel));
        if (const int error = machine.files.MakeFolder(folder); error != 0) {
          return refuse(AboutText(folder, kCannotCreateFolderText, std::strerror(error)));
        }
        current = file_of(channel);
        recordings[channel] = std::make_unique<Recording>(DayFilesIn(folder, machine.files),
                                                          channel_setting, clock, trunk);
      } else {
        current = file_of(channel);
        recordings[channel] = std::make_unique<Recording>(
            machine.files.Open(current, existing, RecordingLink::kRefuse), channel_setting, clock,
            trunk);
      }
    }
    current = PathIn(output.path, kSpanEventsFile);
    span_events = std::make_unique<SpanEventsFile>(
        machine.files.Open(current, existing, RecordingLink::kRefuse), setting_value,
        clock.ReadLocalTime());
  } catch (const RecordingOpenError& error) {
    if (error.os_error() == EEXIST) return refuse(AboutText(current, kExistingFileText));
    return refuse(AboutText(current, kCannotCreateText, error.what()));
  } catch (const RecordingFailed& error) {
    return refuse(AboutText(current, kCannotWriteText, error.what()));
  }

  ScopedStopWatch stop_watch(machine.stop);
  int channel = 0;  // the channel being recorded, for the messages
  try {
    while (true) {
      for (const Observation& event : events) {
        clock.Set(event.time);
        if (event.kind == Observation::Kind::kLineBits) {
          channel = event.channel;
          if (recordings[event.channel]) recordings[event.channel]->Record(event.line());
        } else if (event.kind == Observation::Kind::kAlarm) {
          span_events->Write(clock.ReadLocalTime(), event.alarm());
        }
      }
      events.clear();
      for (auto& recording : recordings) {
        if (recording && recording->sync_pending()) recording->SyncIfDue();
      }
      if (!more || machine.stop.requested() != 0) break;
      more = source->Read(events);
    }
    for (auto& recording : recordings) {
      if (recording) recording->Finish();
    }
    span_events->Sync();
  } catch (const RecordingFailed& error) {
    SayAsRecorder(machine.errors, AboutText(output.path, kCannotWriteText, error.what()));
    return kFailureExitCode;
  } catch (const RecordingOpenError& error) {
    SayAsRecorder(machine.errors, AboutText(file_of(channel), kCannotCreateDayText, error.what()));
    return kFailureExitCode;
  } catch (const SettingsError& error) {
    SayAsRecorder(machine.errors, AsPortOption(error.what()));
    return kFailureExitCode;
  }
  return kRecordedExitCode;
}

}  // namespace veltrano
