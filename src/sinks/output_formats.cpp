// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/output_formats.h"

#include <array>

#include "sinks/calls_csv_writer.h"
#include "sinks/csv_writer.h"
#include "sinks/jsonl_writer.h"
#include "sinks/report_writer.h"
#include "sinks/session_file_output.h"
#include "sinks/vcd_output.h"

namespace veltrano::analysis {
namespace {

// Describes the output formats in one compile-time table and answers the questions about them from
// it. RowOf indexes the table by the enum's value, which the static_assert backs by checking the
// order and length of the rows, and MakeWriter calls the maker it finds there. The help and option
// texts are built by looping over the same rows, so a change to a row reaches them without further
// edits.
constexpr std::array<OutputFormatRow, 6> kOutputFormats = {{
    {.name = "report",
     .format = OutputFormat::kReport,
     .make =
         [](const WriterSettings& s) { return MakeReportWriter(s.out, s.colour, s.findings_only); },
     .options = OptionBit(FormatOption::kFindingsOnly),
     .help = "default"},
    {.name = "csv",
     .format = OutputFormat::kCsv,
     .make = [](const WriterSettings& s) { return MakeCsvWriter(s.out); }},
    {.name = "calls-csv",
     .format = OutputFormat::kCallsCsv,
     .make = [](const WriterSettings& s) { return MakeCallsCsvWriter(s.out); },
     .help = "a row per call"},
    {.name = "jsonl",
     .format = OutputFormat::kJsonl,
     .make = [](const WriterSettings& s) { return MakeJsonlWriter(s.out); },
     .options = OptionBit(FormatOption::kFindingsOnly)},
    {.name = "vcd",
     .format = OutputFormat::kVcd,
     .make = [](const WriterSettings& s) -> std::unique_ptr<OutputWriter> {
       // The return type is spelled out because make_unique gives a pointer to the derived class,
       // and the lambda has to convert to a plain function pointer returning the base one.
       return std::make_unique<VcdOutputWriter>(s.out, s.timescale);
     },
     .one_input = "dumps",
     .options = OptionBit(FormatOption::kTimescale),
     .help = "a value change dump for PulseView, sigrok-cli and GTKWave"},
    {.name = "sr",
     .format = OutputFormat::kSr,
     .make = [](const WriterSettings& s) -> std::unique_ptr<OutputWriter> {
       // This row dereferences s.logic, so the settings must carry a library when this format is
       // chosen; the other rows do not read it.
       return std::make_unique<SessionFileOutputWriter>(s.out, *s.logic, s.path, s.samplerate);
     },
     .one_input = "writes",
     .own_file = "a session file; give it with -o FILE.sr",
     .complete_input = true,
     .options = OptionBit(FormatOption::kSampleRate),
     .help = "a sigrok session file, with -o"},
}};

// Each format's row stands at its value, so every format has its maker.
constexpr bool EachFormatAtItsValue() {
  for (std::size_t i = 0; i < kOutputFormats.size(); ++i) {
    if (static_cast<std::size_t>(kOutputFormats[i].format) != i) return false;
  }
  // The loop alone would accept a table that lacks its last rows. The length is tied to kSr, so an
  // enumerator added after kSr needs this line changed as well.
  return kOutputFormats.size() == static_cast<std::size_t>(OutputFormat::kSr) + 1;
}
static_assert(EachFormatAtItsValue());

}  // namespace

std::string_view FormatOptionName(FormatOption option) {
  switch (option) {
    case FormatOption::kFindingsOnly:
      return "--findings-only";
    case FormatOption::kTimescale:
      return "--timescale";
    case FormatOption::kSampleRate:
      return "--samplerate";
  }
  return "";
}

std::span<const OutputFormatRow> OutputFormats() { return kOutputFormats; }

const OutputFormatRow& RowOf(OutputFormat format) {
  return kOutputFormats[static_cast<std::size_t>(format)];
}

std::string FormatHelp() {
  std::string text = "output: ";
  for (std::size_t i = 0; i < kOutputFormats.size(); ++i) {
    const OutputFormatRow& row = kOutputFormats[i];
    // With six rows, indexes 1 to 4 are preceded by ", " and index 5 by ", or ".
    if (i > 0) text += i + 1 == kOutputFormats.size() ? ", or " : ", ";
    text += row.name;
    if (!row.help.empty()) text += " (" + std::string(row.help) + ")";
  }
  return text;
}

std::string FormatsTaking(FormatOption option) {
  std::string text = "--format";
  // A space sets the first name off from "--format"; later names follow " or ". kTimescale, which
  // one row takes, gives "--format vcd".
  const char* separator = " ";
  for (const OutputFormatRow& row : kOutputFormats) {
    if (!row.Takes(option)) continue;
    text += separator;
    text += row.name;
    separator = " or ";
  }
  return text;
}

std::unique_ptr<OutputWriter> MakeWriter(OutputFormat format, const WriterSettings& settings) {
  return RowOf(format).make(settings);
}

}  // namespace veltrano::analysis
