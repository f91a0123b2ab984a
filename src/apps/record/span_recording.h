// SPDX-License-Identifier: GPL-3.0-or-later
// The recording of an E1 span: into the folder OUTPUT one ordinary recording a channel,
// chNN.trace, whose header names the span and the channel as a port setting (so that it reads
// and replays as any recording), and span.events, the span's alarms and pseudowire events in the
// same dated-line style. With --daily each channel is a folder of day files, chNN/YYYY-MM-DD.trace
// (made as the single trunk's are, by the day of the events' times), and span.events stays one
// file, appended to from run to run with a date line at every day crossed: a span's events are
// few, and one file is where its followers look for them. A file or capture is recorded to its
// end (exit 0); a live source until a request to end.
#pragma once

#include <string>
#include <string_view>

#include "apps/record/record_run.h"
#include "apps/record/recorder_machine.h"
#include "decode/e1/span.h"
#include "formats/span_events.h"
#include "sources/span_setting.h"

namespace veltrano {

inline constexpr std::string_view kNoSpanFolderText =
    "no such folder; a span is recorded into a folder, a file a channel: create it first";
inline constexpr std::string_view kSpanToStandardOutputText =
    "standard output holds one recording; a span is recorded into a folder, a file a channel: "
    "name one";

// "chNN" of a channel: with --daily its folder, else its file with kDayFileExtension.
std::string ChannelName(int channel);

// The run's exit status, as RecordRun's, for a port setting that names a span (its row in the
// sources' registry says so).
int RecordSpanRun(const RecordOptions& options, RecorderMachine& machine);

}  // namespace veltrano
