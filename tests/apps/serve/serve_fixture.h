// SPDX-License-Identifier: GPL-3.0-or-later
// What the serve tests follow: a dated recording of one R2 call (seized, acknowledged, answered,
// three metering pulses, cleared back, cleared forward, idle again), and what the analyzer makes
// of the same text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apps/analyze/analyze_run.h"
#include "doubles/fake_precise_clock.h"
#include "doubles/memory_line_input.h"
#include "doubles/memory_output.h"

namespace veltrano::serve::testing {

inline constexpr std::string_view kR2Call =
    "# veltrano recording\n"
    "# port play:r2-call.trace\n"
    "# date 2026-12-24\n"
    "14:58:46.000000 20\n"
    "14:58:49.000000 A0\n"
    "14:58:49.120000 B0\n"
    "14:58:54.500000 90\n"
    "14:59:09.500000 80\n"
    "14:59:09.650000 90\n"
    "14:59:24.650000 80\n"
    "14:59:24.800000 90\n"
    "14:59:39.800000 80\n"
    "14:59:39.950000 90\n"
    "14:59:59.950000 B0\n"
    "15:00:01.150000 30\n"
    "15:00:01.600000 20\n";

// The analyzer's JSON lines of `text` (a recording under system 1), the summary left out.
inline std::vector<std::string> AnalyzerLines(const std::string& text) {
  MemoryLineInput files;
  files.Add("r2.trace", text);
  MemoryOutputOpener outputs;
  MemoryOutput errors;
  analysis::AnalyzeOptions options;
  options.inputs = {"r2.trace"};
  options.system = 1;
  options.format = analysis::OutputFormat::kJsonl;
  FakePreciseClock clock{LocalTime{std::chrono::year{2026} / 12 / 24, 0}};  // not followed
  analysis::AnalyzeRun(options, files, outputs, errors, clock);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < outputs.bytes.size()) {
    const std::size_t end = outputs.bytes.find('\n', at);
    std::string line = outputs.bytes.substr(at, end - at);
    if (!line.starts_with(R"({"type":"summary")")) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// Local recording times as UTC, for the tests.
inline std::optional<double> UtcSeconds(std::int64_t time, bool dated) {
  if (!dated) return std::nullopt;
  return static_cast<double>(time) / 1e6;
}

}  // namespace veltrano::serve::testing
