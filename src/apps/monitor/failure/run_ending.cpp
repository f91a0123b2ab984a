// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/monitor/failure/run_ending.h"

#include <cstdint>
#include <string>
#include <utility>

#include "text/line_end.h"

namespace veltrano {

namespace {

inline constexpr std::string_view kReportIn = " in ";
inline constexpr std::string_view kReportModule = "module ";
inline constexpr std::string_view kReportAtAddress = " at address ";
inline constexpr char kLocationSeparator = ':';
inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";
inline constexpr std::string_view kKeyPrompt = "Hit any key to return to system";

// The key prompt's pause: 200 x 1000 turns of an empty counting loop, not a timed delay. Keys
// typed while it runs are discarded after it.
inline constexpr int kPauseOuterTurns = 200;
inline constexpr int kPauseInnerTurns = 1000;

void AppendHex4(std::string& out, std::uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHexDigits[(value >> shift) & 0xF]);
}

// The counter is volatile, so every turn is a load and a store the compiler must keep.
void FixedPause() {
  for (int outer = 0; outer < kPauseOuterTurns; ++outer) {
    volatile int inner = 0;
    while (inner < kPauseInnerTurns) inner = inner + 1;
  }
}

}  // namespace

void RunEnding::FailureReport(ErrorNumber error, FailureLocation location) {
  // The report goes around the ScreenWriter: what it still holds reaches the terminal first, so
  // that the report starts where the operator sees the cursor.
  screen_.Flush();

  std::string report;
  report.append(kLineEnd);
  report.append(ErrorText(error));
  report.append(kReportIn);
  report.append(kReportModule);
  report.append(kModuleName);
  report.append(kReportAtAddress);
  AppendHex4(report, location.segment);
  report.push_back(kLocationSeparator);
  AppendHex4(report, location.offset);
  report.append(kLineEnd);
  // One write: on the terminal the display places it as teletype output, exactly as character by
  // character would; a redirected standard output gets the bytes in one piece.
  machine_.direct_console.Write(report);

  // The direct console output moved the display's cursor; the screen model takes it over.
  screen_.SyncCursorFromDisplay();
  EndRun();
}

void RunEnding::EndRun() {
  // 1. Every open file is closed. The log file writes what it gathered, as its Close does. A
  // failure met in this close is not reported again: the operator has already seen the report
  // that names the cause (a second one of the same disk would tell nothing new), and the run ends
  // the same way either way. The registration is taken away first, so that a failure inside the
  // close can never bring the run back here to close the same file twice.
  if (OpenFile* file = std::exchange(open_file_, nullptr)) file->CloseAfterFailure();

  // 2. The key prompt, only when the operator sits at the terminal on both sides. It goes through
  // the direct console output like the report and the break text, so that it follows them on the
  // display exactly where they left the cursor.
  if (machine_.flags.input_is_console && machine_.flags.output_is_console) {
    screen_.Flush();
    std::string prompt;
    prompt.append(kLineEnd);
    prompt.append(kKeyPrompt);
    machine_.direct_console.Write(prompt);
    FixedPause();
    // Keys typed before and during the pause do not count; only a key pressed afterwards ends
    // the wait. It is not echoed. A request from outside to end (kTerminate) ends it as well.
    machine_.keyboard.DiscardWaitingKeys();
    (void)machine_.keyboard.ReadKey();
    machine_.direct_console.Write(kLineEnd);
    screen_.SyncCursorFromDisplay();
  }

  // 3. The settings are put back as main() unwinds: the platform restores the terminal's modes
  // and display state, and the signal handlers installed at start.
  // 4. Back to the operating system with exit code 0.
  throw RunEnded{};
}

}  // namespace veltrano
