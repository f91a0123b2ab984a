// SPDX-License-Identifier: GPL-3.0-or-later
// The output formats of the analysis, one row each: the name --format takes and the maker of its
// writer. A new format is a new row.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "analysis/writers.h"
#include "diagram/vcd_writer.h"

namespace veltrano::analysis {

// What every writer may be made with.
struct WriterSettings {
  OutputStream& out;
  bool colour = false;                                              // findings in colour (report)
  diagram::VcdTimescale timescale = diagram::kDefaultVcdTimescale;  // the dump's unit (vcd)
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
