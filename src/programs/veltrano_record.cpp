// veltrano-record: the unattended recorder. Records the port of a setting (the syntax of
// VELTRANO_PORT) into a recording file, or a file a day into a folder, until SIGINT, SIGTERM or
// SIGHUP, which close the recording with every event on disk (exit 0). No screen, no keyboard;
// on a terminal one status line on standard error. A bad option, port or output: one line, exit 2.
#include <sys/time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/recording_file.h"
#include "platform/machine/settings.h"
#include "platform/machine/standard_handles.h"
#include "platform/ports/open_port.h"
#include "platform/ports/recording_port.h"
#include "platform/ports/status_port.h"
#include "platform/process/attention.h"
#include "platform/process/real_clock.h"
#include "platform/process/signals.h"
#include "platform/terminal/terminal.h"
#include "recording/day_files.h"
#include "recording/recorder.h"
#include "recording/status_line.h"
#include "version.h"

namespace veltrano {
namespace {

constexpr std::string_view kProgram = "veltrano-record";
constexpr int kBadUsageExitCode = 2;
constexpr int kFailureExitCode = 1;
constexpr std::string_view kPortOption = "--port";
constexpr std::string_view kEraseToLineEnd = "\x1b[K";

void Say(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", std::string(kProgram).c_str(), line.c_str());
}

// The port's messages name the setting the way the monitor is given it; here it is an option.
std::string AsOption(std::string message) {
  const std::string setting = std::string(kPortSettingName) + "=";
  const std::string option = std::string(kPortOption) + " ";
  for (std::size_t at = message.find(setting); at != std::string::npos;
       at = message.find(setting, at + option.size())) {
    message.replace(at, setting.size(), option);
  }
  return message;
}

// The status line on standard error, a terminal.
class TerminalStatus : public StatusDisplay {
 public:
  void Show(std::string_view line) override {
    std::string bytes = "\r";
    bytes.append(line).append(kEraseToLineEnd);
    Write(bytes);
  }
  void End() override { Write("\n"); }

 private:
  static void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;  // a status line that cannot be shown is no failure
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
};

// A wake-up once a second, so that the status line moves on and a pending sync of the recording
// is made while the line stands still: a port's read waits until a change or the attention flag.
void OnStatusTick(int) { RaiseAttentionFromSignal(); }
void StartStatusTicks() {
  struct sigaction tick {};
  tick.sa_handler = OnStatusTick;
  tick.sa_flags = SA_RESTART;
  sigemptyset(&tick.sa_mask);
  ::sigaction(SIGALRM, &tick, nullptr);
  itimerval period{};
  period.it_interval.tv_sec = kStatusPeriodUs / kMicrosecondsPerSecond;
  period.it_value = period.it_interval;
  ::setitimer(ITIMER_REAL, &period, nullptr);
}
void StopStatusTicks() {
  itimerval none{};
  ::setitimer(ITIMER_REAL, &none, nullptr);
}

// The recorder has no key test: the attention that ended a read's wait is taken here, so that the
// next read waits again.
void TakeAttention() {
  g_keyboard_attention = 0;
  DrainAttentionWakeup();
}

struct Options {
  std::string port;
  bool daily = false;
  bool append = false;
  std::string output;
};

// The recording of the options, its first file open and its header written; nullopt after the
// refusal has been told.
std::unique_ptr<Recording> OpenOutput(const Options& options, const std::string& port_setting,
                                      PreciseClock& clock) {
  const std::filesystem::path output(options.output);
  try {
    if (options.daily) {
      std::error_code error;
      if (!std::filesystem::is_directory(output, error)) {
        Say(options.output +
            ": no such folder; --daily records a file a day into a folder: create it first");
        return nullptr;
      }
      return std::make_unique<Recording>(
          [output](std::chrono::year_month_day date) {
            return OpenRecordingFile(DayFilePath(output, date).string(),
                                     ExistingRecording::kAppend);
          },
          port_setting, clock);
    }
    return std::make_unique<Recording>(
        OpenRecordingFile(options.output,
                          options.append ? ExistingRecording::kAppend : ExistingRecording::kRefuse),
        port_setting, clock);
  } catch (const RecordingOpenError& error) {
    if (error.os_error() == EEXIST) {
      Say(options.output + ": the file exists; give --append to add to it, or name a new file");
    } else if (error.os_error() == EISDIR && !options.daily) {
      Say(options.output + ": is a folder; name a file, or give --daily for a file a day in it");
    } else {
      Say(options.output + ": cannot create the recording: " + error.what());
    }
  } catch (const RecordingFailed& error) {
    Say(options.output + ": cannot write the recording: " + error.what());
  }
  return nullptr;
}

int Record(const Options& options) {
  std::unique_ptr<StatusPort> source;
  std::string port_setting;
  try {
    const PlatformSettings settings =
        ParsePlatformSettings(nullptr, options.port.empty() ? nullptr : options.port.c_str());
    port_setting = settings.port_value;
    source = OpenPort(settings.port, settings.port_value).port;
  } catch (const SettingsError& error) {
    Say(AsOption(error.what()));
    return kBadUsageExitCode;
  }

  RealPreciseClock clock;
  std::unique_ptr<Recording> recording = OpenOutput(options, port_setting, clock);
  if (recording == nullptr) return kBadUsageExitCode;
  RecordingPort port(std::move(source), std::move(recording));

  const bool on_terminal = ::isatty(STDERR_FILENO) == 1;
  TerminalStatus terminal_status;
  std::size_t width = 80;
  if (on_terminal) {
    if (std::optional<TerminalSize> size = QueryTerminalSize(STDERR_FILENO)) {
      if (size->columns > 1) width = static_cast<std::size_t>(size->columns - 1);
    }
  }

  InitAttention();
  InstallSignalHandlers(kTerminalSignalActions);
  StartStatusTicks();
  int status = 0;
  try {
    RecordUntilStopped({port, clock, g_termination_requested,
                        [&] {
                          return options.daily
                                     ? DayFilePath(options.output, port.recording().date()).string()
                                     : options.output;
                        },
                        on_terminal ? &terminal_status : nullptr, TakeAttention, width});
  } catch (const DeviceLost& error) {
    if (on_terminal) terminal_status.End();
    Say(port_setting + ": the device went away: " + error.what());
    status = kFailureExitCode;
  } catch (const RecordingFailed& error) {
    if (on_terminal) terminal_status.End();
    Say(options.output + ": cannot write the recording: " + error.what());
    status = kFailureExitCode;
  } catch (const RecordingOpenError& error) {
    if (on_terminal) terminal_status.End();
    Say(DayFilePath(options.output, clock.ReadLocalTime().date).string() +
        ": cannot create the day's recording: " + error.what());
    status = kFailureExitCode;
  }
  StopStatusTicks();
  RestoreSignalHandlers();
  return status;
}

}  // namespace
}  // namespace veltrano

int main(int argc, char** argv) {
  veltrano::KeepStandardHandlesOpen();
  veltrano::Options options;
  CLI::App app{
      "Records every change of the four signalling bits of a port, with its local date and time "
      "to the microsecond, until SIGINT, SIGTERM or SIGHUP.",
      std::string(veltrano::kProgram)};
  app.set_version_flag("--version",
                       std::string(veltrano::kProgram) + " " + std::string(veltrano::kVersion));
  app.add_option(std::string(veltrano::kPortOption), options.port,
                 "where the status byte comes from, as VELTRANO_PORT: parport (the default), "
                 "parport:/dev/parportN, serial:DEVICE, gpio:CHIP:FA,FB,BA,BB, play:FILE, "
                 "replay:FILE or demo")
      ->type_name("SETTING");
  app.add_flag("--daily", options.daily,
               "OUTPUT is a folder: each local day goes into its own file YYYY-MM-DD.trace, "
               "appended to when it exists");
  app.add_flag("--append", options.append,
               "add to an OUTPUT that exists (after a new header) instead of refusing it");
  app.add_option("OUTPUT", options.output, "the recording file (the folder with --daily)")
      ->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help
    veltrano::Say(std::string(error.what()) + "; see --help");
    return veltrano::kBadUsageExitCode;
  }
  return veltrano::Record(options);
}
