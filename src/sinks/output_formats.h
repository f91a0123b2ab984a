// SPDX-License-Identifier: GPL-3.0-or-later
// The output formats of the analysis, one row each: the name --format takes and the maker of its
// writer. A new format is a new row.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "diagram/vcd_writer.h"
#include "platform/sigrok/logic_session.h"
#include "sinks/output_writer.h"

namespace veltrano::analysis {

enum class OutputFormat : std::uint8_t { kReport, kCsv, kJsonl, kVcd, kSr, kCallsCsv };

// What every writer may be made with.
struct WriterSettings {
  OutputStream& out;
  bool colour = false;                                              // findings in colour (report)
  diagram::VcdTimescale timescale = diagram::kDefaultVcdTimescale;  // the dump's unit (vcd)
  bool findings_only = false;  // the report lists every finding where it happens
  // A session file (sr): the library that writes it, its path and its rate (none: the default).
  LogicLibrary* logic = nullptr;
  std::string path;
  std::optional<std::uint64_t> samplerate;
};

struct OutputFormatRow {
  std::string_view name;
  OutputFormat format;
  std::unique_ptr<OutputWriter> (*make)(const WriterSettings& settings);
};

// Every format, the default (the report) first.
std::span<const OutputFormatRow> OutputFormats();

// The writer of a format.
std::unique_ptr<OutputWriter> MakeWriter(OutputFormat format, const WriterSettings& settings);

}  // namespace veltrano::analysis
