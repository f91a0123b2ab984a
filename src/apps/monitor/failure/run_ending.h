// SPDX-License-Identifier: GPL-3.0-or-later
// FailureReport and EndRun: the one way in which a failure, or the break key during a reply,
// ends a run. Neither returns: EndRun finishes by throwing RunEnded, which main() takes as the
// return to the operating system with exit code 0 (after the platform has put the terminal back).
#pragma once

#include <string_view>

#include "apps/monitor/failure/errors.h"
#include "platform/machine/machine.h"

namespace veltrano {

// The screen as the ending meets it (the console's ScreenWriter): what it still holds must reach
// the terminal before the ending writes around it, and afterwards it takes the cursor that the
// direct console output moved as its own.
class EndingScreen {
 public:
  virtual void Flush() = 0;
  virtual void SyncCursorFromDisplay() = 0;

 protected:
  ~EndingScreen() = default;
};

// The file that is open when a run ends (the log file), which the ending closes.
class OpenFile {
 public:
  // Writes what the file gathered and closes it, as its own close does; a failure met here is
  // not reported again.
  virtual void CloseAfterFailure() = 0;

 protected:
  ~OpenFile() = default;
};

// The name the failure report gives the module that failed: eight characters, fixed at build.
inline constexpr std::string_view kModuleName = "VELTRANO";

// Thrown at the very end of every ending; carries nothing, the exit code is always 0.
struct RunEnded {};

class RunEnding {
 public:
  RunEnding(Machine& machine, EndingScreen& screen) : machine_(machine), screen_(screen) {}

  // The file that EndRun must close, from its creation until its close (nullptr: none).
  void SetOpenFile(OpenFile* file) { open_file_ = file; }

  // Writes the one-row report through the direct console output, then EndRun.
  [[noreturn]] void FailureReport(ErrorNumber error, FailureLocation location);
  // Closes every open file, asks for a key when both standard input and output are the terminal,
  // and ends the run.
  [[noreturn]] void EndRun();

 private:
  Machine& machine_;
  EndingScreen& screen_;
  OpenFile* open_file_ = nullptr;
};

}  // namespace veltrano
