// SPDX-License-Identifier: GPL-3.0-or-later
// The process's LogicLibrary: libsigrok's (platform/sigrok/linux_sigrok.h), which lives in the
// sigrok module (veltrano-sigrok.so) with libsigrok, loaded at the first use of a logic analyser
// or a session file, so that a program that uses neither starts without libsigrok, glib, libusb
// and the rest of what libsigrok loads.
#pragma once

#include <string_view>

#include "platform/sigrok/logic_session.h"

namespace veltrano {

// The module's file, and its entry (src/platform/sigrok/sigrok_entry.cpp): libsigrok's
// LogicLibrary, one for the process.
inline constexpr std::string_view kSigrokModuleFile = "veltrano-sigrok.so";
inline constexpr const char* kSigrokEntryName = "veltrano_sigrok_library";
using SigrokEntry = LogicLibrary* (*)();

// The process's library: each call goes to the module's, the module loaded at the first. A
// module that cannot be loaded is a LogicError that says why, as libsigrok's own failures are.
LogicLibrary& SystemLogicLibrary();

}  // namespace veltrano
