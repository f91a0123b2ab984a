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
#include "formats/trace.h"
#include "systems/code_table.h"
#include "platform/files/line_input.h"
#include "sources/port_setting.h"
#include "platform/sigrok/logic_session.h"

namespace veltrano::analysis {

struct InputInfo {
  std::string name;
  // The trunk the input is of, its stable name: a recording header's trunk line, else as its
  // path names it (TrunkOfPath in formats/day_files.h); a span's channels are its trunk's.
  std::string trunk;
  SignallingType system = 1;  // the title's, unless overridden
  bool log_file = false;
  bool dated = false;     // times count from 1970-01-01, so they carry a date
  int time_decimals = 6;  // the precision of the times: 5 in a log file, 6 in a recording
  // The UTC offsets the input states (a recording's date lines), each from the time of the
  // first change or mark after it; empty when it states none. Times keep the first offset, so
  // that they never go back; the outputs show each time with the offset in force then.
  struct UtcOffsetFrom {
    std::int64_t time;
    std::int32_t offset_s;
  };
  std::vector<UtcOffsetFrom> utc_offsets;
  // The offset in force at a time, and the time as the local clock showed it then.
  std::optional<std::int32_t> UtcOffsetAt(std::int64_t time) const;
  std::int64_t LocalTime(std::int64_t time) const;
  int channel = 0;           // the channel of an E1 span (1 to 30); 0: not a span's
  bool span_alarms = false;  // the input of an E1 span's own alarms
};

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
