// SPDX-License-Identifier: GPL-3.0-or-later
// The inputs of the analysis: a log file written by the monitor (recognised by its four heading
// lines; the signalling system from the title in the third) or a recording of the trace format
// (the system must be given). Each gives its changes one at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/call_analysis.h"
#include "formats/input_info.h"
#include "formats/trace.h"
#include "platform/files/line_input.h"
#include "platform/sigrok/logic_session.h"
#include "sources/port_setting.h"
#include "systems/code_table.h"

namespace veltrano::analysis {

class ChangeInput {
 public:
  virtual ~ChangeInput() = default;
  virtual const InputInfo& info() const = 0;
  // The next change; nothing at the end. Throws AnalysisError "NAME line N: ...".
  virtual std::optional<Change> Next() = 0;
  // Said once the input has ended: its last line, cut short, was left out.
  virtual std::optional<std::string> warning() const { return std::nullopt; }
};

// The channels of an E1 span (a span setting), each an input of its own named "NAME channel N"
// with the changes of its four bits: every channel, or the one of the setting's channel=N.
// Throws AnalysisError with the span's one line when it cannot be read.
struct SpanInputs {
  InputInfo span;               // "NAME span": the input of the span's own findings
  std::vector<Finding> alarms;  // the span's alarms and pseudowire events, kind line-alarm
  std::vector<std::unique_ptr<ChangeInput>> channels;
  std::string notice;  // the source's line for standard error (which flow is forward), or empty
};
SpanInputs OpenSpanInputs(const std::string& setting, const std::string& name,
                          std::optional<SignallingType> system);

// Recognises the input from its first lines. `system` overrides a log file's title and is
// required for a recording. With require_event, a recording that ends without an event is
// refused. Throws AnalysisError.
std::unique_ptr<ChangeInput> OpenChangeInput(TextLineReader& reader, const std::string& name,
                                             std::optional<SignallingType> system,
                                             bool require_event = true);

// A sigrok session file (.sr) read through the library: the changes of its four lines (on the
// channels given, or its own fa fb ba bb, or D0 to D3), times from 00:00:00 at its first sample
// (it keeps no time of day). `system` is required. Throws AnalysisError.
std::unique_ptr<ChangeInput> OpenSessionFileInput(
    LogicLibrary& library, const std::string& name, std::optional<SignallingType> system,
    const std::optional<ChannelMapping>& channels = std::nullopt);

}  // namespace veltrano::analysis
