// SPDX-License-Identifier: GPL-3.0-or-later
// The machine a run works on: every platform service, reached through its interface. main()
// assembles the Linux one; tests assemble one of test doubles.
#pragma once

#include "platform/files/file_system.h"
#include "platform/ports/status_port.h"
#include "platform/process/clock.h"
#include "platform/terminal/direct_console.h"
#include "platform/terminal/display.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/standard_output.h"

namespace veltrano {

struct Machine {
  ConsoleFlags flags;
  StatusPort& port;
  Clock& clock;
  Keyboard& keyboard;
  Display& display;
  StandardOutput& output;
  DirectConsole& direct_console;
  FileSystem& files;
};

}  // namespace veltrano
