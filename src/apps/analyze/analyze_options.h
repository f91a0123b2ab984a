// SPDX-License-Identifier: GPL-3.0-or-later
// What a run of veltrano-analyze is asked to do, and its exit statuses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sinks/output_formats.h"
#include "systems/signalling_systems.h"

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

}  // namespace veltrano::analysis
