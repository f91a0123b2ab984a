// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/record/record_run.h"

#include <memory>
#include <optional>
#include <utility>

#include "sources/settings.h"
#include "sources/recording_port.h"
#include "sources/session_files.h"
#include "platform/sigrok/sigrok_module.h"
#include "formats/day_files.h"
#include "apps/record/recorder.h"
#include "apps/record/status_line.h"

namespace veltrano {

std::string AsPortOption(std::string message) {
  const std::string setting = std::string(kPortSettingName) + "=";
  const std::string option = std::string(kPortOption) + " ";
  for (std::size_t at = message.find(setting); at != std::string::npos;
       at = message.find(setting, at + option.size())) {
    message.replace(at, setting.size(), option);
  }
  return message;
}

namespace {

// The time of the event being converted: a session file's day 0 is the day of the conversion.
class ConvertedTime : public PreciseClock {
 public:
  ConvertedTime(PreciseClock& clock, std::chrono::year_month_day day0)
      : clock_(clock), day0_(std::chrono::sys_days(day0).time_since_epoch().count()) {}
  void Set(std::int64_t time) { time_ = day0_ * kMicrosecondsPerDay + time; }
  LocalTime ReadLocalTime() override { return {TraceDate(time_), TraceMicrosecondOfDay(time_)}; }
  std::int64_t ReadSteadyMicroseconds() override { return clock_.ReadSteadyMicroseconds(); }

 private:
  PreciseClock& clock_;
  std::int64_t day0_;
  std::int64_t time_ = 0;
};

// A session file replayed into a recording: every change of its four lines with its sample's
// time, and the run ends with the file.
int ConvertSessionFile(const RecordOptions& options, const std::string& port_setting,
                       const ReplaySetting& replay, RecorderMachine& machine) {
  SessionFileTrace trace;
  try {
    trace = LoadSessionFile(SystemLogicLibrary(), replay.trace_path, replay.channels);
  } catch (const TraceError& error) {
    SayAsRecorder(machine.errors, error.what());
    return kBadUsageExitCode;
  }
  ConvertedTime time(machine.clock, machine.clock.ReadLocalTime().date);
  time.Set(trace.events.front().time);
  const std::unique_ptr<Recording> recording =
      OpenRecordingOutput(options.output, port_setting, machine.files, time, machine.errors);
  if (recording == nullptr) return kBadUsageExitCode;
  try {
    for (const Observation& event : trace.events) {
      time.Set(event.time);
      recording->Record(event.line());
    }
    recording->Finish();
  } catch (const RecordingFailed& error) {
    SayAsRecorder(machine.errors, AboutText(options.output.path, kCannotWriteText, error.what()));
    return kFailureExitCode;
  } catch (const RecordingOpenError& error) {
    SayAsRecorder(machine.errors,
                  AboutText(options.output.path, kCannotCreateDayText, error.what()));
    return kFailureExitCode;
  }
  return kRecordedExitCode;
}

}  // namespace

int RecordRun(const RecordOptions& options, RecorderMachine& machine) {
  std::unique_ptr<StatusPort> source;
  // The times of the events: the source's own where it keeps them (a logic analyser's samples).
  PreciseClock* event_clock = &machine.clock;
  std::string port_setting;
  try {
    const PlatformSettings settings =
        ParsePlatformSettings(nullptr, options.port.empty() ? nullptr : options.port.c_str());
    port_setting = settings.port_value;
    if (const auto* replay = settings.port.get_if<ReplaySetting>();
        replay != nullptr && IsSessionFilePath(replay->trace_path)) {
      return ConvertSessionFile(options, port_setting, *replay, machine);
    }
    OpenedPort opened = machine.ports.Open(settings.port, settings.port_value, kPortOption);
    source = std::move(opened.port);
    if (opened.precise_clock != nullptr) event_clock = opened.precise_clock;
    if (!opened.warning.empty()) SayAsRecorder(machine.errors, AsPortOption(opened.warning));
  } catch (const SettingsError& error) {
    SayAsRecorder(machine.errors, AsPortOption(error.what()));
    return kBadUsageExitCode;
  }

  const OutputOptions& output = options.output;
  std::unique_ptr<Recording> recording =
      OpenRecordingOutput(output, port_setting, machine.files, *event_clock, machine.errors);
  if (recording == nullptr) return kBadUsageExitCode;
  RecordingPort port(std::move(source), std::move(recording));

  ScopedStopWatch stop_watch(machine.stop);
  // The status line ticks once a second, which also brings a pending sync; without it the
  // recorder is woken only while a sync is pending.
  std::optional<ScopedPeriodicWakeup> status_tick;
  if (machine.status != nullptr) status_tick.emplace(machine.wakeup, kStatusPeriodUs);
  auto fail = [&](const std::string& line) {
    if (machine.status != nullptr) machine.status->End();
    SayAsRecorder(machine.errors, line);
    return kFailureExitCode;
  };
  try {
    RecordUntilStopped({port, machine.clock, machine.stop.requested(),
                        [&] { return RecordingFileName(output, port.recording()); }, machine.status,
                        [&] { machine.stop.TakeAttention(); }, machine.status_width,
                        machine.status != nullptr ? nullptr : &machine.wakeup});
  } catch (const DeviceLost& error) {
    // The line was watched up to here: the stop mark says so, so that the analysis takes what
    // follows (a later --append) as a gap and closes no call across it. The device is what
    // the user must hear of; a stop mark that cannot be written leaves the unclean end,
    // which the next start marks as well.
    try {
      port.recording().Finish();
    } catch (const RecordingFailed&) {
    }
    return fail(AboutText(port_setting, kDeviceLostText, error.what()));
  } catch (const RecordingFailed& error) {
    return fail(AboutText(output.path, kCannotWriteText, error.what()));
  } catch (const RecordingOpenError& error) {
    const std::string day_file =
        DayFilePath(output.path, machine.clock.ReadLocalTime().date).string();
    for (const OutputRefusal& refusal : kOutputRefusals) {
      if (refusal.os_error == error.os_error() && refusal.also_daily) {
        return fail(AboutText(day_file, kCannotCreateDayText, refusal.text));
      }
    }
    return fail(AboutText(day_file, kCannotCreateDayText, error.what()));
  }
  return kRecordedExitCode;
}

}  // namespace veltrano
