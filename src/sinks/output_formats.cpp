// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/output_formats.h"

#include <array>

#include "sinks/calls_csv_writer.h"
#include "sinks/csv_writer.h"
#include "sinks/diagram_outputs.h"
#include "sinks/jsonl_writer.h"
#include "sinks/report_writer.h"
#include "sinks/session_file_output.h"

namespace veltrano::analysis {
namespace {

constexpr std::array<OutputFormatRow, 6> kOutputFormats = {{
    {"report", OutputFormat::kReport,
     [](const WriterSettings& s) { return MakeReportWriter(s.out, s.colour, s.findings_only); }},
    {"csv", OutputFormat::kCsv, [](const WriterSettings& s) { return MakeCsvWriter(s.out); }},
    {"jsonl", OutputFormat::kJsonl, [](const WriterSettings& s) { return MakeJsonlWriter(s.out); }},
    {"vcd", OutputFormat::kVcd,
     [](const WriterSettings& s) -> std::unique_ptr<OutputWriter> {
       return std::make_unique<VcdOutputWriter>(s.out, s.timescale);
     }},
    {"sr", OutputFormat::kSr,
     [](const WriterSettings& s) -> std::unique_ptr<OutputWriter> {
       return std::make_unique<SessionFileOutputWriter>(s.out, *s.logic, s.path, s.samplerate);
     }},
    {"calls-csv", OutputFormat::kCallsCsv,
     [](const WriterSettings& s) { return MakeCallsCsvWriter(s.out); }},
}};

// Each format's row stands at its value, so every format has its maker.
constexpr bool EachFormatAtItsValue() {
  for (std::size_t i = 0; i < kOutputFormats.size(); ++i) {
    if (static_cast<std::size_t>(kOutputFormats[i].format) != i) return false;
  }
  return kOutputFormats.size() == static_cast<std::size_t>(OutputFormat::kCallsCsv) + 1;
}
static_assert(EachFormatAtItsValue());

}  // namespace

std::span<const OutputFormatRow> OutputFormats() { return kOutputFormats; }

std::unique_ptr<OutputWriter> MakeWriter(OutputFormat format, const WriterSettings& settings) {
  return kOutputFormats[static_cast<std::size_t>(format)].make(settings);
}

}  // namespace veltrano::analysis
