// The machine a run works on: every platform service, reached through its interface. main()
// assembles the Linux one; tests assemble one of test doubles.
#pragma once

#include "platform/clock.h"
#include "platform/direct_console.h"
#include "platform/display.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/standard_output.h"
#include "platform/status_port.h"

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
