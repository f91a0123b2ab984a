// SPDX-License-Identifier: GPL-3.0-or-later
// One run of veltrano-analyze: every input in turn through its call analysis into one output,
// which appears only when the analysis is complete (or, following, as it goes).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apps/analyze/analyze_options.h"
#include "platform/files/followed_files.h"
#include "platform/files/line_input.h"
#include "platform/files/output_file.h"
#include "platform/process/precise_clock.h"
#include "platform/sigrok/sigrok_module.h"
#include "platform/terminal/standard_output.h"
#include "platform/terminal/status_display.h"
#include "sinks/output_formats.h"
#include "systems/signalling_systems.h"

namespace veltrano::analysis {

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
