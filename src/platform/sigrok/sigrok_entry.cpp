// SPDX-License-Identifier: GPL-3.0-or-later
// The sigrok module's one entry: libsigrok's LogicLibrary, for a program that loads the module
// (and libsigrok with it) only when it uses a logic analyser or a session file.
#include <type_traits>

#include "platform/sigrok/linux_sigrok.h"
#include "platform/sigrok/sigrok_module.h"

extern "C" __attribute__((visibility("default"))) veltrano::LogicLibrary*
veltrano_sigrok_library() {
  static veltrano::LinuxLogicLibrary library;
  return &library;
}

// The entry's type matches what the program looks for.
static_assert(std::is_same_v<decltype(&veltrano_sigrok_library), veltrano::SigrokEntry>);
