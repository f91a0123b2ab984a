// SPDX-License-Identifier: GPL-3.0-or-later
// One run of veltrano-analyze: every input in turn through its call analysis into one output,
// which appears only when the analysis is complete (or, following, as it goes).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sinks/output_formats.h"
#include "systems/signalling_systems.h"
#include "platform/files/followed_files.h"
#include "platform/files/line_input.h"
#include "platform/files/output_file.h"
#include "platform/process/precise_clock.h"
#include "platform/sigrok/sigrok_module.h"
#include "platform/terminal/standard_output.h"
#include "platform/terminal/status_display.h"

namespace veltrano::analysis {

inline constexpr std::string_view kAnalyzeProgramName = "veltrano-analyze";
inline constexpr int kExitComplete = 0;
inline constexpr int kExitFindings = 1;  // with --strict: something was found
inline constexpr int kExitBadInput = 2;

struct AnalyzeOptions {
  std::vector<std::string> inputs;  // kStandardInputName for standard input
  std::string port;                 // an E1 span setting, analysed before the inputs
  std::optional<SignallingType> system;
  OutputFormat format = OutputFormat::kReport;
  std::string output;               // empty: standard output
  std::vector<std::string> limits;  // NAME=VALUE
  bool show_limits = false;
  bool follow = false;
  bool strict = false;
  bool count_open = false;
  bool findings_only = false;  // the report or jsonl shows the findings alone  // with strict: a
                               // call still open at the end of an input counts too
  // What the output (and the diagram) shows: one call, or a window of time.
  std::optional<int> call;
  // A timing diagram: its file (.svg, .png or .pdf), its size ("WxH").
  std::string diagram;
  std::string from;
  std::string to;
  std::string size;
  std::string timescale;   // --format vcd; empty: the default
  std::string samplerate;  // --format sr; empty: the default
  std::string channels;    // of session files, "fa=CH,...,invert"; empty: their own
};

// Runs the analysis; a bad setting or input gets one line on `errors` and kExitBadInput.
// Following, the steady count of `clock` moves the line's clock on while the input waits.
// Session files (.sr) are read and written through `logic`. A folder among the inputs is one of
// day files (veltrano-record --daily), looked at through `folders`; without them every input is
// read as a file. Following, a folder or a day file goes on into each next day's file as it
// appears, and a path not there yet is waited for. A long run (not following) shows how far it
// has come on `progress`, the status line of standard error when that is a terminal (none: it
// is not), and takes it away again (apps/analyze/progress.h).
int AnalyzeRun(const AnalyzeOptions& options, LineInput& files, OutputOpener& outputs,
               StandardOutput& errors, PreciseClock& clock,
               LogicLibrary& logic = SystemLogicLibrary(), FollowedFiles* folders = nullptr,
               StatusDisplay* progress = nullptr);

}  // namespace veltrano::analysis
