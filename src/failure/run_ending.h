// FailureReport and EndRun: the one way in which a failure, or the break key during a reply,
// ends a run. Neither returns: EndRun finishes by throwing RunEnded, which main() takes as the
// return to the operating system with exit code 0 (after the platform has put the terminal back).
#pragma once

#include <string_view>

#include "failure/errors.h"
#include "platform/process/machine.h"

namespace veltrano {

class LogFile;
class ScreenWriter;

// The name the failure report gives the module that failed: eight characters, fixed at build.
inline constexpr std::string_view kModuleName = "VELTRANO";

// Thrown at the very end of every ending; carries nothing, the exit code is always 0.
struct RunEnded {};

class RunEnding {
 public:
  RunEnding(Machine& machine, ScreenWriter& screen) : machine_(machine), screen_(screen) {}

  // The LogFile that EndRun must close, from its creation until its Close (nullptr: none).
  void SetOpenLogFile(LogFile* log_file) { open_log_file_ = log_file; }

  // Writes the one-row report through the direct console output, then EndRun.
  [[noreturn]] void FailureReport(ErrorNumber error, FailureLocation location);
  // Closes every open file, asks for a key when both standard input and output are the terminal,
  // and ends the run.
  [[noreturn]] void EndRun();

 private:
  Machine& machine_;
  ScreenWriter& screen_;
  LogFile* open_log_file_ = nullptr;
};

}  // namespace veltrano
