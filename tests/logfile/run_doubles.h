// A run's ending assembled from test doubles, for the log file tests: standard output is
// redirected to memory, so a failure report lands in `output` and no key is asked for.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "console/screen_writer.h"
#include "doubles/fake_clock.h"
#include "doubles/fake_status_port.h"
#include "doubles/memory_output.h"
#include "doubles/scripted_keyboard.h"
#include "failure/errors.h"
#include "failure/run_ending.h"
#include "platform/files/file_system.h"
#include "platform/ports/status_port.h"
#include "platform/process/clock.h"
#include "platform/process/machine.h"
#include "platform/terminal/cell_memory_display.h"
#include "platform/terminal/direct_console.h"
#include "platform/terminal/display.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/standard_output.h"

namespace veltrano {

struct RunDoubles {
  explicit RunDoubles(FileSystem& files) : files(files) {}

  FileSystem& files;
  FakeStatusPort port{{0x00}};
  FakeClock clock;
  ScriptedKeyboard keyboard;
  CellMemoryDisplay display;
  MemoryOutput output;
  DirectConsole direct_console{display, output, /*output_is_console=*/false};
  Machine machine{
      ConsoleFlags{false, false}, port, clock, keyboard, display, output, direct_console, files};
  ScreenWriter screen{display, output, /*output_redirected=*/true};
  RunEnding ending{machine, screen};
};

// The report row's text up to the end of its address, as the failure report writes it.
inline std::string ReportOf(ErrorNumber error, FailureLocation location) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", location.segment, location.offset);
  return std::string(ErrorText(error)) + " in module VELTRANO at address " + address;
}

// Runs a step that must end the run, and checks that it ended with this failure report.
inline void ExpectFailure(RunDoubles& run, const std::function<void()>& step, ErrorNumber error,
                          FailureLocation location) {
  std::size_t before = run.output.bytes().size();
  EXPECT_THROW(step(), RunEnded);
  std::string written = run.output.bytes().substr(before);
  EXPECT_NE(written.find(ReportOf(error, location)), std::string::npos)
      << "expected the report \"" << ReportOf(error, location) << "\", got \"" << written << "\"";
}

}  // namespace veltrano
