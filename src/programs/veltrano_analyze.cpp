// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-analyze: turns a log file of the monitor or a recording into calls, digits, metering
// and timing findings. Bad usage or input: one line on standard error and exit status 2.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apps/analyze/analyze_run.h"
#include "engine/system_choice.h"
#include "formats/trace.h"
#include "platform/files/followed_files.h"
#include "platform/files/linux_line_input.h"
#include "platform/files/linux_output_file.h"
#include "platform/files/whole_file.h"
#include "platform/machine/standard_handles.h"
#include "platform/process/program_data.h"
#include "platform/process/real_clock.h"
#include "platform/process/signals.h"
#include "platform/terminal/standard_output.h"
#include "platform/terminal/terminal_status_line.h"
#include "sinks/output_formats.h"
#include "sources/source_registry.h"
#include "version.h"

namespace {

namespace analysis = veltrano::analysis;

// --format's names, from the formats' table.
std::map<std::string, analysis::OutputFormat> FormatNames() {
  std::map<std::string, analysis::OutputFormat> names;
  for (const analysis::OutputFormatRow& row : analysis::OutputFormats()) {
    // emplace keeps the entry already there, so of two rows with one name the first would win.
    names.emplace(row.name, row.format);
  }
  return names;
}

// Filled during static initialisation, so OutputFormats() must be usable before main begins. The
// check of --format and the lookup after the parse both use this one map, so a name that passes
// the check is also found.
const std::map<std::string, analysis::OutputFormat> kFormats = FormatNames();

constexpr std::string_view kAbout =
    "Turns a log file written by veltrano, or a recording of the trace format, into calls with "
    "their phases, dialled digits, metering pulses and timing, and findings.";

// What the command line gives: the options of the run, and the two that are converted once it
// has been parsed.
struct CommandLine {
  analysis::AnalyzeOptions options;
  std::string system;  // --system; empty: not given
  std::string format = "report";
};

// --call's check beside CLI11's that it is a number: calls are numbered from 1.
std::string CallNumberFault(const std::string& value) {
  int number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  return error == std::errc() && end == value.data() + value.size() && number < 1
             ? std::string("calls are numbered from 1")
             : std::string();
}

// The options, in the order --help lists them: the inputs, the output, how the run goes, the
// sampled formats' settings (vcd, sr, session files), and what is shown and drawn.
void DeclareInputOptions(CLI::App& app, CommandLine& line) {
  app.add_option("FILE", line.options.inputs,
                 "log files, recordings or sigrok session files (.sr); - reads standard input; "
                 "a folder of day files (veltrano-record --daily) is its days in order; "
                 "a pcap or pcapng capture (by its first octets) is a span, as --port satop:FILE")
      ->option_text("FILE...");
  app.add_option("--port", line.options.port,
                 "an E1 span, every channel its own input (needs --system): " +
                     veltrano::SourceUsages(veltrano::kAnalysisSource, true) +
                     ", each [,channel=N]")
      ->option_text("SETTING");
  app.add_option("--system", line.system,
                 "signalling system: 1 or r2 (R2 digital), 2 or cl (CL/OCL), 3 or tcl (TCL), "
                 "a shipped variant's name (r2-ack00) or a variant FILE.json (needed for a "
                 "recording; overrides a log file's title)")
      ->option_text("SYSTEM");
}

void DeclareOutputOptions(CLI::App& app, CommandLine& line) {
  app.add_option("--format", line.format, analysis::FormatHelp())
      ->check(CLI::IsMember(kFormats))
      ->option_text("FORMAT");
  app.add_option(
         "-o,--output", line.options.output,
         "write to FILE instead of standard output (- is standard output; FILE appears when "
         "complete, with --follow it grows as the objects complete)")
      ->option_text("FILE");
}

void DeclareRunOptions(CLI::App& app, CommandLine& line) {
  app.add_option("--limit", line.options.limits,
                 "set a timing limit: NAME=VALUE (ms, or with a unit: 20ms, 1.5s, 800us); one "
                 "a time, repeat for more")
      ->expected(1)
      ->allow_extra_args(false)
      ->take_all()
      ->option_text("NAME=VALUE");
  app.add_flag("--limits", line.options.show_limits,
               "print the timing limits in force and their basis");
  app.add_flag("--follow", line.options.follow,
               "keep reading a recording that is still being written, until SIGINT or SIGTERM; "
               "a folder of day files goes on into each next day's file as it appears, and a "
               "FILE not there yet is waited for");
  app.add_flag("--strict", line.options.strict,
               "exit status 1 when anything was found (a call open at the end aside)");
  app.add_flag("--count-open", line.options.count_open,
               "with --strict, a call still open at the end of an input counts as found too");
}

void DeclareSampleOptions(CLI::App& app, CommandLine& line) {
  app.add_option("--timescale", line.options.timescale,
                 "the unit of a vcd dump's times: 1us, 10us, 100us or 1ms (default)")
      ->option_text("UNIT");
  app.add_option("--samplerate", line.options.samplerate,
                 "the sample rate of a session file (--format sr): Hz, or with k or M (20k, 1M); "
                 "default: the finest of 1, 2, 5 x 10^n up to 1M that keeps the input within 64 "
                 "Mi samples")
      ->option_text("RATE");
  app.add_option("--channels", line.options.channels,
                 "the channels of the four lines in session files (.sr): fa=CH,fb=CH,ba=CH,bb=CH "
                 "and invert for inverted inputs (default: the file's fa fb ba bb, or D0 to D3)")
      ->option_text("fa=CH,...");
}

void DeclareSelectionOptions(CLI::App& app, CommandLine& line) {
  app.add_option("--diagram", line.options.diagram,
                 "draw a timing diagram into FILE.svg, FILE.png or FILE.pdf (the whole input, "
                 "or --call N, or --from TIME --to TIME)")
      ->option_text("FILE");
  app.add_option("--call", line.options.call,
                 "show call N only, in the output and the diagram (calls are numbered from 1)")
      ->check(CLI::Validator(CallNumberFault, "", "call number"))
      ->option_text("N");
  app.add_option("--from", line.options.from,
                 "show only what happens from TIME on, in the output and the diagram: "
                 "HH:MM[:SS[.f]] on the input's first day, or YYYY-MM-DDTHH:MM[:SS[.f]]")
      ->option_text("TIME");
  app.add_option("--to", line.options.to, "show only what happens until TIME (as --from)")
      ->option_text("TIME");
  app.add_flag("--findings-only", line.options.findings_only,
               "the report or jsonl shows the findings alone (and the summary)");
  app.add_option("--size", line.options.size,
                 "the diagram's size in pixels, WIDTHxHEIGHT (default: from its content)")
      ->option_text("WxH");
}

void DeclareOptions(CLI::App& app, CommandLine& line) {
  app.set_version_flag("--version", std::string(analysis::kAnalyzeProgramName) + " " +
                                        std::string(veltrano::kVersion));
  DeclareInputOptions(app, line);
  DeclareOutputOptions(app, line);
  DeclareRunOptions(app, line);
  DeclareSampleOptions(app, line);
  DeclareSelectionOptions(app, line);
}

// Parses the command line into line.options and checks what the parser cannot: an input is
// needed, and --system names a system. The status to end with, when the program ends here:
// --help or --version said (0), or bad usage said in one line (kExitBadInput).
std::optional<int> ParseAndCheck(CLI::App& app, CommandLine& line, int argc, char** argv) {
  try {
    app.parse(argc, argv);
    if (line.options.inputs.empty() && line.options.port.empty() && !line.options.show_limits) {
      throw CLI::RequiredError("FILE");
    }
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);
    std::fprintf(stderr, "%s: %s (see --help)\n", analysis::kAnalyzeProgramName.data(),
                 error.what());
    return analysis::kExitBadInput;
  }
  line.options.format = kFormats.at(line.format);
  if (!line.system.empty()) {
    try {
      line.options.system = veltrano::analysis::ChooseSystem(
          line.system, veltrano::ReadWholeFile, veltrano::ProgramDataFolder("systems"));
    } catch (const veltrano::SettingError& error) {  // no such system, or a bad variant
      std::fprintf(stderr, "%s: %s\n", analysis::kAnalyzeProgramName.data(), error.what());
      return veltrano::kSettingErrorExitStatus;
    }
  }
  return std::nullopt;
}

// The analysis on the Linux machine: its files and folders, its output, its clock, and the
// status line of standard error when that is a terminal.
int Analyze(const analysis::AnalyzeOptions& options,
            const veltrano::ClosedStandardHandles& closed) {
  veltrano::LinuxLineInput files;
  files.set_line_limit(veltrano::kTraceLineLimit);
  veltrano::LinuxOutputOpener outputs(closed.output);
  veltrano::FdOutput errors(STDERR_FILENO);
  veltrano::RealPreciseClock clock;
  veltrano::LinuxFollowedFiles folders;
  // How far a long analysis has come, on standard error when that is a terminal.
  const std::unique_ptr<veltrano::TerminalStatusLine> progress =
      veltrano::TerminalStatusLine::OnStandardError();
  return analysis::AnalyzeRun(options, files, outputs, errors, clock,
                              veltrano::SystemLogicLibrary(), &folders, progress.get());
}

}  // namespace

int main(int argc, char** argv) {
  veltrano::IgnoreWriteFaultSignals();
  const veltrano::ClosedStandardHandles closed = veltrano::KeepStandardHandlesOpen();
  CLI::App app{std::string(kAbout), std::string(analysis::kAnalyzeProgramName)};
  CommandLine line;
  DeclareOptions(app, line);
  if (const std::optional<int> status = ParseAndCheck(app, line, argc, argv)) return *status;
  return Analyze(line.options, closed);
}
