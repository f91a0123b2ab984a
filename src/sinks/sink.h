// SPDX-License-Identifier: GPL-3.0-or-later
// A sink: where the interpretation of the inputs goes. Every output of the analysis is one (the
// report, csv, calls-csv, jsonl, vcd and sr writers, the diagram, and in veltrano-serve a
// trunk's state, metrics and event stream; a store of call records would be one more), so that
// a program hands the interpretation to any of them, or to several through a FanOut, the same
// way. A sink that is a --format of veltrano-analyze has its row in output_formats.h.
//
// The order of the calls: BeginInput for each input; then that input's changes, each followed
// by its findings and by the line event or the call it completed (AnalysisSink's order);
// OnSummary once, of all inputs, at the end. Flush may come between any two; CompletionWarning
// after the end. A sink leaves alone what it does not use: each part does nothing unless it is
// overridden.
#pragma once

#include <optional>
#include <string>

#include "engine/call_analysis.h"
#include "formats/input_info.h"

namespace veltrano::analysis {

class Sink : public AnalysisSink {
 public:
  // An input begins: what follows is of it until the next. `info` stays valid to the end of the
  // run (its times are read by it).
  virtual void BeginInput(const InputInfo& info) = 0;
  void OnChange(const InterpretedChange&) override {}
  void OnFinding(const Finding&) override {}
  void OnLineEvent(const LineEvent&) override {}
  void OnCall(const Call&) override {}
  void OnSummary(const Summary&) override {}
  // What the sink holds goes out now (a growing input waits for more).
  virtual void Flush() {}
  // A warning for standard error once the output is complete, or nothing.
  virtual std::optional<std::string> CompletionWarning() const { return std::nullopt; }
};

}  // namespace veltrano::analysis
