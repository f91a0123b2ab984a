// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-serve: follows recorded trunks live and serves them, read-only, to browsers (one page),
// to scripts (JSON and server-sent events) and to Prometheus (/metrics). Bad usage: one line on
// standard error and exit status 2.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdio>

#include "engine/system_choice.h"
#include "platform/files/followed_files.h"
#include "platform/files/whole_file.h"
#include "platform/machine/linux_serve_machine.h"
#include "platform/machine/standard_handles.h"
#include "platform/process/program_data.h"
#include "platform/terminal/standard_output.h"
#include "serve/page_bytes.h"
#include "apps/serve/serve_run.h"
#include "version.h"

namespace serve = veltrano::serve;

// Collects the options, chooses the signalling system and hands over to ServeRun, whose result
// becomes the exit status. Parsing and the choice of system both finish before the machine and
// file objects are built, so a bad command line ends the run before any serving starts.
int main(int argc, char** argv) {
  veltrano::KeepStandardHandlesOpen();
  serve::ServeOptions options;
  CLI::App app{
      "Follows the recordings of trunks live through the analysis and serves them, read-only: a "
      "page for the browser, JSON, server-sent events and Prometheus metrics.",
      std::string(serve::kServeProgramName)};
  app.set_version_flag(
      "--version", std::string(serve::kServeProgramName) + " " + std::string(veltrano::kVersion));
  // Not marked as required, so parse() also accepts a command line without a PATH, for instance
  // one that gives its trunks by --name alone.
  app.add_option("PATH", options.paths,
                 "a recording file, a folder of day files (veltrano-record --daily), or a folder "
                 "of such trunks")
      ->option_text("PATH...");
  app.add_option("--name", options.names, "follow PATH as the trunk NAME (repeatable)")
      ->option_text("NAME=PATH");
  app.add_option("--listen", options.listen,
                 "serve on ADDRESS:PORT (default 127.0.0.1:9750; [::1]:PORT for IPv6)")
      ->option_text("ADDR:PORT");
  std::string system;
  app.add_option("--system", system,
                 "signalling system of the recordings: 1 or r2 (R2 digital), 2 or cl (CL/OCL), "
                 "3 or tcl (TCL), a shipped variant's name (r2-ack00) or a variant FILE.json "
                 "(needed for recordings; overrides a log file's title)")
      ->option_text("SYSTEM");
  app.add_option("--limit", options.limits,
                 "set a timing limit of the analysis: NAME=VALUE (as veltrano-analyze --limit)")
      ->option_text("NAME=VALUE");
  // The range is checked while parsing: 2 and 4096 pass, but 1 or 5000 raises a ParseError and
  // ends in the bad usage status below.
  app.add_option(
         "--max-connections", options.max_connections,
         "connections served at once, event streams included (default 64; one more gets 503; "
         "half of them may follow /events)")
      ->check(CLI::Range(2, 4096))
      ->option_text("N");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 also throws for --help and --version, with exit code 0; app.exit() prints their text
    // and returns that 0.
    if (error.get_exit_code() == 0) return app.exit(error);
    // "%s" reads up to a null character, so kServeProgramName must stay a null-terminated string
    // for data() to work here.
    std::fprintf(stderr, "%s: %s (see --help)\n", serve::kServeProgramName.data(), error.what());
    return serve::kServeExitBadUsage;
  }
  // Without --system, options.system keeps the default from ServeOptions and no variant is looked
  // up.
  if (!system.empty()) {
    try {
      options.system = veltrano::analysis::ChooseSystem(system, veltrano::ReadWholeFile,
                                                        veltrano::ProgramDataFolder("systems"));
    } catch (const veltrano::SettingError& error) {  // no such system, or a bad variant
      std::fprintf(stderr, "%s: %s\n", serve::kServeProgramName.data(), error.what());
      return veltrano::kSettingErrorExitStatus;
    }
  }

  // These three are handed to ServeRun and live in main's frame until it has returned.
  veltrano::LinuxServeMachine machine;
  veltrano::LinuxFollowedFiles files;
  veltrano::FdOutput errors(STDERR_FILENO);
  return serve::ServeRun(options, files, machine, errors, serve::kPage);
}
