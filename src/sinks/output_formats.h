// SPDX-License-Identifier: GPL-3.0-or-later
// The output formats of the analysis, one row each: the name --format takes, the maker of its
// writer (a sink, sinks/sink.h), and what the format asks of a run (one input, a file of its
// own, a complete input, the options it takes). A new format is a new row; the run reads the
// row and knows no format by name.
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

// In the order --help lists them.
enum class OutputFormat : std::uint8_t { kReport, kCsv, kCallsCsv, kJsonl, kVcd, kSr };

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

// The options of veltrano-analyze that only some formats take.
enum class FormatOption : std::uint8_t {
  kFindingsOnly,  // --findings-only
  kTimescale,     // --timescale
  kSampleRate,    // --samplerate
};
inline constexpr std::uint8_t OptionBit(FormatOption option) {
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(option));
}
// "--findings-only", "--timescale", "--samplerate".
std::string_view FormatOptionName(FormatOption option);

struct OutputFormatRow {
  std::string_view name;
  OutputFormat format;
  std::unique_ptr<OutputWriter> (*make)(const WriterSettings& settings);
  // The format holds one input: what it does with it, for the refusal of several ("dumps");
  // empty: it takes any number.
  std::string_view one_input = {};
  // The format writes the file -o names itself, not through an output stream: what that file
  // is and how to name it ("a session file; give it with -o FILE.sr"); empty: it writes to the
  // output stream (standard output unless -o).
  std::string_view own_file = {};
  // The format is written once the whole input is read: it cannot --follow.
  bool complete_input = false;
  std::uint8_t options = 0;  // OptionBit of each FormatOption it takes
  // What --help says of it after its name ("a row per call"); empty: its name says it.
  std::string_view help = {};
  bool Takes(FormatOption option) const { return (options & OptionBit(option)) != 0; }
};

// Every format, the default (the report) first.
std::span<const OutputFormatRow> OutputFormats();
const OutputFormatRow& RowOf(OutputFormat format);

// The help of --format: "output: report (default), csv, calls-csv (a row per call), ..., or sr
// (...)", each format's name and its help.
std::string FormatHelp();

// The formats that take an option: "--format report or jsonl".
std::string FormatsTaking(FormatOption option);

// The writer of a format.
std::unique_ptr<OutputWriter> MakeWriter(OutputFormat format, const WriterSettings& settings);

}  // namespace veltrano::analysis
