// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-record: the unattended recorder. Records the port of a setting (the syntax of
// VELTRANO_PORT) into a recording file, or a file a day into a folder, until SIGINT, SIGTERM or
// SIGHUP, which close the recording with every event on disk (exit 0). No screen, no keyboard;
// on a terminal one status line on standard error. A bad option, port or output: one line, exit 2.
#include <CLI/CLI.hpp>
#include <string>

#include "apps/record/linux_recorder_machine.h"
#include "apps/record/record_run.h"
#include "apps/record/span_recording.h"
#include "platform/machine/standard_handles.h"
#include "platform/process/signals.h"
#include "sources/source_registry.h"
#include "version.h"

int main(int argc, char** argv) {
  veltrano::IgnoreWriteFaultSignals();
  veltrano::KeepStandardHandlesOpen();
  veltrano::RecordOptions options;
  CLI::App app{
      "Records every change of the four signalling bits of a port, with its local date and time "
      "to the microsecond, until SIGINT, SIGTERM or SIGHUP.",
      std::string(veltrano::kRecorderProgram)};
  app.set_version_flag(
      "--version", std::string(veltrano::kRecorderProgram) + " " + std::string(veltrano::kVersion));
  app.add_option(std::string(veltrano::kPortOption), options.port,
                 "where the status byte comes from, as VELTRANO_PORT: " +
                     veltrano::SourceUsages(veltrano::kRecorderSource, false) +
                     "; or an E1 span, recorded a file a channel into the folder OUTPUT: " +
                     veltrano::SourceUsages(veltrano::kRecorderSource, true) +
                     ", each [,channel=N]")
      ->type_name("SETTING");
  app.add_flag("--daily", options.output.daily,
               "OUTPUT is a folder: each local day goes into its own file YYYY-MM-DD.trace, "
               "appended to when it exists (a span: chNN/YYYY-MM-DD.trace a channel, and one "
               "span.events)");
  app.add_flag("--append", options.output.append,
               "add to an OUTPUT that exists (after a new header) instead of refusing it");
  // The trunk's stable name (a span: NAME/chNN a channel), so that its calls keep their ids
  // wherever the files go.
  app.add_option("--trunk", options.output.trunk,
                 "the trunk's name, for the headers (# trunk NAME)")
      ->type_name("NAME");
  app.add_option("OUTPUT", options.output.path,
                 "the recording file (the folder with --daily, or for a span); - writes "
                 "standard output")
      ->required();
  veltrano::LinuxRecorderMachine linux_machine;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help
    veltrano::SayAsRecorder(linux_machine.machine().errors,
                            std::string(error.what()) + std::string(veltrano::kSeeHelpText));
    return veltrano::kBadUsageExitCode;
  }
  // A span's channels are recorded into a folder, a file each.
  if (const veltrano::SourceRow* row = veltrano::FindSourceRow(options.port);
      row != nullptr && row->span) {
    return veltrano::RecordSpanRun(options, linux_machine.machine());
  }
  return veltrano::RecordRun(options, linux_machine.machine());
}
