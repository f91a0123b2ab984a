/*
 * Carries one recording from its options to an exit status. The port is opened first and the
 * output second, and a refusal of either ends the run with the bad usage status. The two are then
 * joined in a RecordingPort, which RecordUntilStopped reads until a stop is requested. Failures
 * while recording arrive as exceptions and become one line on machine.errors and the failure
 * status.
 */
#include "recording/record_run.h"

#include <memory>
#include <optional>
#include <utility>

#include "platform/machine/settings.h"
#include "platform/ports/recording_port.h"
#include "recording/day_files.h"
#include "recording/recorder.h"
#include "recording/status_line.h"

namespace veltrano {

// Rewrites each "setting=" in a message as the option followed by a blank, so the user reads the
// form typed on the command line. The search resumes after the inserted text, so the replacement
// is never searched again and the loop ends.
std::string AsPortOption(std::string message) {
  const std::string setting = std::string(kPortSettingName) + "=";
  const std::string option = std::string(kPortOption) + " ";
  for (std::size_t at = message.find(setting); at != std::string::npos;
       at = message.find(setting, at + option.size())) {
    message.replace(at, setting.size(), option);
  }
  return message;
}

int RecordRun(const RecordOptions& options, RecorderMachine& machine) {
  std::unique_ptr<StatusPort> source;
  std::string port_setting;
  try {
    const PlatformSettings settings =
        ParsePlatformSettings(nullptr, options.port.empty() ? nullptr : options.port.c_str());
    port_setting = settings.port_value;
    OpenedPort opened = machine.ports.Open(settings.port, settings.port_value, kPortOption);
    source = std::move(opened.port);
    // A warning does not stop the run: the port is open and already held in source.
    if (!opened.warning.empty()) SayAsRecorder(machine.errors, AsPortOption(opened.warning));
  } catch (const SettingsError& error) {
    SayAsRecorder(machine.errors, AsPortOption(error.what()));
    return kBadUsageExitCode;
  }

  const OutputOptions& output = options.output;
  std::unique_ptr<Recording> recording =
      OpenRecordingOutput(output, port_setting, machine.files, machine.clock, machine.errors);
  if (recording == nullptr) return kBadUsageExitCode;
  RecordingPort port(std::move(source), std::move(recording));

  ScopedStopWatch stop_watch(machine.stop);
  // The status line ticks once a second, which also brings a pending sync; without it the
  // recorder is woken only while a sync is pending.
  std::optional<ScopedPeriodicWakeup> status_tick;
  if (machine.status != nullptr) status_tick.emplace(machine.wakeup, kStatusPeriodUs);
  // RecordUntilStopped ends the status line only on a normal return, so after an exception it must
  // be ended here before the error is written.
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
    return fail(AboutText(port_setting, kDeviceLostText, error.what()));
  } catch (const RecordingFailed& error) {
    return fail(AboutText(output.path, kCannotWriteText, error.what()));
  } catch (const RecordingOpenError& error) {
    // The path is built again from the local date at the time of the failure.
    const std::string day_file =
        DayFilePath(output.path, machine.clock.ReadLocalTime().date).string();
    // Known system errors that also apply to day files get their fixed text; others fall through
    // to the exception's own.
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
