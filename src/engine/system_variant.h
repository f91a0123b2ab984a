// SPDX-License-Identifier: GPL-3.0-or-later
// A variant of a signalling system: a small JSON file that names the system it varies and what
// it changes, read into a definition and checked as the built-in systems are (their rules
// against their meanings and bits, systems/signalling_system.h) and its limits as --limit
// checks them (engine/limits.h). veltrano-analyze(1) documents the format:
//
//   {
//     "name": "r2-ack00",                     the variant's name, for --system
//     "varies": "r2",                         the system it varies: r2, cl, tcl (or 1 to 3)
//     "about": "...",                         what it is for (not read)
//     "short_name": "...",                    optional; else "R2 digital (r2-ack00)"
//     "idle_code": 2,                         optional; else the system's
//     "meanings": {"12": "..."},              optional: LineCode -> meaning ("" none)
//     "remove":  [{"from": "seizure", "code": 11, "pairs": "0-0 1-1"}],
//     "replace": [{"from": "answer", "code": 8, "pairs": "0-0 0-0", "to": "clear-back"}],
//     "add":     [{"from": "seizure", "code": 8, "pairs": "0-0 0-0", "to": "seizure-ack"}],
//     "limits":  ["seizure-ack=2000"]         defaults that differ, as --limit takes them
//   }
//
// The variant's phases are the system's and those its rules name; its title is the system's.
#pragma once

#include <string>
#include <string_view>

#include "systems/signalling_systems.h"

namespace veltrano::analysis {

// Reads the variant a file's text defines and registers it (systems/signalling_systems.h), its
// parts checked as they are read and the whole as every system is; gives its type. Throws
// AnalysisError with one line that begins with `file` and says what is wrong.
SignallingType LoadVariant(std::string_view file, std::string_view text);

}  // namespace veltrano::analysis
