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
    Append("# " + std::string(kSpanEventsTitle) + "\n");
    std::string header = FormatRecordingHeader(setting, first.date);
    // The recording header's title line gives way to the events' own.
    Append(header.substr(header.find('\n') + 1));
  }
  void Write(const LocalTime& at, std::string_view text) {
    if (at.date != date_) {
      date_ = at.date;
      Append(FormatTraceDate(date_));
    }
    Append(FormatSpanEventLine(at.time_of_day_us, text));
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

std::string FormatSpanEventLine(std::int64_t time_of_day_us, std::string_view text) {
  // The time as a recording's event line writes it, the value left off.
  std::string line = FormatTraceEvent(time_of_day_us, 0);
  line.resize(line.find(' ') + 1);
  line.append(text).append("\n");
  return line;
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
  if (!machine.files.IsFolder(output.path))
    return refuse(AboutText(output.path, kNoSpanFolderText));

  // The input is checked before any file is made: a file or capture is read whole (a span's
  // events are few beside its octets), a live source's start.
  const auto* satop = std::get_if<SatopSetting>(&span.source);
  const bool live = satop != nullptr && satop->live;
  std::unique_ptr<SpanSource> source;
  std::vector<e1::SpanEvent> events;
  bool more = true;
  try {
    source = OpenSpanSource(span, setting_value, *machine.spans);
    if (live && !source->notice().empty()) SayAsRecorder(machine.errors, source->notice());
    more = source->Read(events);
    while (!live && more) more = source->Read(events);
    if (!live && !source->notice().empty()) SayAsRecorder(machine.errors, source->notice());
  } catch (const SettingsError& error) {
    return refuse(AsPortOption(error.what()));
  } catch (const CaptureError& error) {
    // Bad input is refused before anything is written.
    return refuse(AsPortOption(error.what()));
  }

  SpanEventClock clock(machine.clock);
  clock.Set(events.empty() ? 0 : events.front().time_us);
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
      if (output.daily) {
        const std::string folder = PathIn(output.path, ChannelName(channel));
        if (const int error = machine.files.MakeFolder(folder); error != 0) {
          return refuse(AboutText(folder, kCannotCreateFolderText, std::strerror(error)));
        }
        current = file_of(channel);
        recordings[channel] =
            std::make_unique<Recording>(DayFilesIn(folder, machine.files), channel_setting, clock);
      } else {
        current = file_of(channel);
        recordings[channel] = std::make_unique<Recording>(
            machine.files.Open(current, existing, RecordingLink::kRefuse), channel_setting, clock);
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
      for (const e1::SpanEvent& event : events) {
        clock.Set(event.time_us);
        if (event.kind == e1::SpanEvent::Kind::kChannel) {
          channel = event.channel;
          if (recordings[event.channel]) {
            recordings[event.channel]->Record(ChannelStatusByte(event.bits));
          }
        } else {
          span_events->Write(clock.ReadLocalTime(), e1::DescribeSpanEvent(event));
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
  } catch (const CaptureError& error) {
    // The capture failed during the recording (an interface that went away): the device is what
    // the user must hear of, and every channel's file says where the watch stopped.
    try {
      for (auto& recording : recordings) {
        if (recording) recording->Finish();
      }
      span_events->Sync();
    } catch (const RecordingFailed&) {
    }
    SayAsRecorder(machine.errors, AboutText(setting_value, kDeviceLostText, error.what()));
    return kFailureExitCode;
  } catch (const SettingsError& error) {
    SayAsRecorder(machine.errors, AsPortOption(error.what()));
    return kFailureExitCode;
  }
  return kRecordedExitCode;
}

}  // namespace veltrano
