// SPDX-License-Identifier: GPL-3.0-or-later
// The course of one run: the dialogue, the log path, the headings, the capture loop and the end.
#include "apps/monitor/monitor_run.h"

#include <memory>

#include "apps/monitor/console/replies.h"
#include "apps/monitor/console/screen_writer.h"
#include "apps/monitor/failure/errors.h"
#include "apps/monitor/failure/run_ending.h"
#include "systems/code_table.h"
#include "apps/monitor/logfile/log_file.h"
#include "apps/monitor/logfile/os_errors.h"
#include "apps/monitor/texts.h"
#include "sources/recording_port.h"
#include "platform/terminal/pc_keys.h"
#include "apps/monitor/records/records.h"

namespace veltrano {
namespace {

// How the capture ended: by a key or the change limit (the closing line is shown), or by the end
// of a redirected standard input or a request from outside (no closing line).
enum class CaptureEnd { kNormal, kSilent };

// One read of the status register, masked to the four signalling bits. A port whose device went
// away during the run is a failure like any other, and so is a recording of the port that could
// not be written: it fails as a log-file write would.
std::uint8_t ReadSignallingBits(StatusPort& port, RunEnding& ending) {
  try {
    return static_cast<std::uint8_t>(port.ReadStatusPort() & kPortMask);
  } catch (const DeviceLost&) {
    ending.FailureReport(ErrorNumber::kDeviceUnavailable, location::kCaptureRead);
  } catch (const RecordingFailed& failure) {
    ending.FailureReport(ErrorForOsError(failure.os_error(), FileStep::kWrite),
                         location::kRecordingWrite);
  }
}

// The capture loop: one turn per recorded change, each turn polling without pause, the key test
// first and then the port.
CaptureEnd Capture(Machine& machine, ScreenWriter& screen, LogFile& log_file, RunEnding& ending,
                   CodeTable code_table) {
  const bool input_is_console = machine.flags.input_is_console;
  std::uint8_t previous = 0;
  for (int change = 1; change <= kChangeLimit; ++change) {
    const double start = ReadDayClock(machine.clock);
    std::uint8_t current;
    for (;;) {
      const KeyTestResult key = KeyTest(machine.keyboard, input_is_console);
      if (key.ended) return CaptureEnd::kSilent;
      if (!key.empty()) return CaptureEnd::kNormal;  // a key and a change together: the key
      current = ReadSignallingBits(machine.port, ending);
      if (current != previous) break;
    }
    previous = current;
    const double interval = static_cast<double>(ReadDayClock(machine.clock)) - start;
    const LineCode line_code = LineCodeOfStatus(current);
    WriteChangeRecord(screen, log_file, machine.clock, interval, code_table[line_code]);
  }
  return CaptureEnd::kNormal;
}

}  // namespace

float ReadDayClock(Clock& clock) {
  const TimeOfDay now = clock.ReadTimeOfDay();
  const long hundredths =
      ((now.hours * 60L + now.minutes) * 60L + now.seconds) * kHundredthsPerSecond + now.hundredths;
  // Dividing in double and then narrowing rounds once to the single nearest hundredths / 100 for
  // every reading of a day (at most 8 639 999 hundredths).
  return static_cast<float>(static_cast<double>(hundredths) / kHundredthsPerSecond);
}

KeyTestResult TakeKey(Keyboard& keyboard, bool input_is_console) {
  if (!input_is_console) {
    // Redirected standard input: the byte that is waiting (or the end) is the key; ReadKey
    // does not wait for it.
    const Keystroke byte = keyboard.ReadKey();
    if (byte.kind != KeyKind::kKey) return {{}, 0, true};
    return {{static_cast<char>(byte.character), 0}, 1, false};
  }
  for (;;) {
    // Never a wait: an Esc whose ESC has just arrived is taken as Esc at once.
    const std::optional<Keystroke> taken = keyboard.TakeWaitingKey();
    if (!taken) return {};
    const Keystroke key = *taken;
    // A terminal that goes away ends the run like a request from outside.
    if (key.kind != KeyKind::kKey) return {{}, 0, true};
    const bool ctrl_break = key.character == 0 && key.scan == pc_scan::kCtrlBreak;
    if (ctrl_break || key.extended_only) {
      // Taken and discarded, so that it never stops the capture; a key behind it counts.
      if (!keyboard.KeyWaiting()) return {};
      continue;
    }
    if (key.character != 0) return {{static_cast<char>(key.character), 0}, 1, false};
    return {{'\0', static_cast<char>(key.scan)}, 2, false};
  }
}

void MonitorRun(Machine& machine) {
  // The run needs no check of the operating system and no break setting to save and switch off:
  // the platform keeps the terminal in raw mode for the whole run (Ctrl-C and Ctrl-Break arrive
  // as keystrokes, not as signals) and puts it back at every ending.
  ScreenWriter screen(machine.display, machine.output, !machine.flags.output_is_console);
  RunEnding ending(machine, screen);
  ReplyContext replies{machine, screen, ending};

  screen.ClearScreen();

  // The file-name question, until the reply is not empty; each reply leaves an empty row under it.
  std::string file_name;
  do {
    file_name = AskText(replies, kFileNameQuestion);
    screen.EndLine();
  } while (file_name.empty());

  // The signalling-type menu, whole again after every number that names no system.
  SignallingType type = 0;
  for (;;) {
    screen.WriteText(kMenuLine1);
    screen.EndLine();
    screen.WriteText(kMenuLine2);
    screen.EndLine();
    const std::int16_t reply = AskInteger(replies, kMenuQuestion);
    screen.EndLine();
    if (IsSignallingType(reply)) {
      type = reply;
      break;
    }
    screen.WriteText(kInvalidMenuReply);
    screen.EndLine();
  }
  const std::string_view title = Title(type);

  // The reply goes into the path unchanged; CreateLogFile brings it into its canonical form.
  std::string log_path;
  log_path.reserve(kLogFolder.size() + file_name.size() + kLogExtension.size());
  log_path.append(kLogFolder).append(file_name).append(kLogExtension);

  screen.WriteText(kAnyKeyEndsNotice);
  screen.EndLine();

  // From here until its Close the LogFile is registered with the ending, which closes it after
  // a failure.
  const std::unique_ptr<LogFile> log_file = LogFile::CreateLogFile(log_path, machine.files, ending);
  WriteHeadings(screen, *log_file, title);
  const CodeTable code_table = LoadCodeTable(type);

  const CaptureEnd end = Capture(machine, screen, *log_file, ending, code_table);

  log_file->Close(location::kCloseLogFile);
  if (end == CaptureEnd::kNormal) {
    screen.WriteText(kClosingLine);
    screen.EndLine();
  }
  // The screen stays as it is, the cursor on the row below the last line; no key is awaited.
  screen.Flush();
}

}  // namespace veltrano
