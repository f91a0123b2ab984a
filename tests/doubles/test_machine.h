// SPDX-License-Identifier: GPL-3.0-or-later
// The machine of test doubles that the tests of the run, the replies, the records, the log file
// and the ending share: every platform service a double, standard input and output each the
// terminal or redirected as the flags say, drive C in memory (or the file system a test brings),
// and the ScreenWriter and the RunEnding on them. The keyboard is a ScriptedKeyboard or a test's
// own kind of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "apps/monitor/console/screen_writer.h"
#include "doubles/fake_clock.h"
#include "doubles/fake_status_port.h"
#include "doubles/memory_file_system.h"
#include "doubles/memory_output.h"
#include "doubles/scripted_keyboard.h"
#include "apps/monitor/failure/run_ending.h"
#include "platform/files/file_system.h"
#include "platform/machine/machine.h"
#include "platform/terminal/cell_memory_display.h"
#include "platform/terminal/direct_console.h"

namespace veltrano {

template <typename KeyboardDouble = ScriptedKeyboard>
struct BasicTestMachine {
  // other_files: the file system the machine uses instead of `files`, drive C in memory of
  // disk_size bytes (nullptr: `files`).
  explicit BasicTestMachine(ConsoleFlags console_flags = {}, FileSystem* other_files = nullptr,
                            std::size_t disk_size = std::numeric_limits<std::size_t>::max())
      : flags(console_flags),
        files(disk_size),
        machine_files(other_files != nullptr ? *other_files : files) {}

  ConsoleFlags flags;
  FakeStatusPort port{std::vector<std::uint8_t>{0x00}};
  FakeClock clock;
  KeyboardDouble keyboard;
  CellMemoryDisplay display;
  MemoryOutput output;
  MemoryFileSystem files;
  FileSystem& machine_files;
  DirectConsole direct_console{display, output, flags.output_is_console};
  Machine machine{flags, port, clock, keyboard, display, output, direct_console, machine_files};
  // A redirected standard output gets every byte the screen gets.
  ScreenWriter screen{display, output, !flags.output_is_console};
  RunEnding ending{machine, screen};
};

using TestMachine = BasicTestMachine<>;

}  // namespace veltrano
