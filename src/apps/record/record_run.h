// SPDX-License-Identifier: GPL-3.0-or-later
// A run of the unattended recorder: the port of a setting (the syntax of VELTRANO_PORT) opened,
// its recording opened (apps/record/recording_output.h) and recorded until a request from outside
// to end, which closes the recording with every event on disk. A bad port setting or output: one
// line and kBadUsageExitCode; a device lost or a recording that cannot go on: the status line
// left standing, one line and kFailureExitCode.
#pragma once

#include <string>
#include <string_view>

#include "apps/record/recorder_machine.h"
#include "apps/record/recording_output.h"

namespace veltrano {

inline constexpr int kRecordedExitCode = 0;
inline constexpr int kFailureExitCode = 1;
inline constexpr int kBadUsageExitCode = 2;

struct RecordOptions {
  std::string port;  // as VELTRANO_PORT; empty: its default
  OutputOptions output;
};

// The port's messages name the setting the way the monitor is given it ("VELTRANO_PORT=VALUE");
// here it is an option ("--port VALUE").
std::string AsPortOption(std::string message);

// The run's exit status.
int RecordRun(const RecordOptions& options, RecorderMachine& machine);

}  // namespace veltrano
