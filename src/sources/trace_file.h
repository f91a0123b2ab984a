// SPDX-License-Identifier: GPL-3.0-or-later
// A trace file read whole from the host (formats/trace.h gives the format).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/trace.h"
#include "platform/process/settings_error.h"

namespace veltrano {

// Trace files are read in blocks of this size; a line may lie across two of them.
inline constexpr std::size_t kTraceReadBlock = std::size_t{1} << 20;

// Reads and parses the trace file at path: a regular file within kTraceFileLimit and
// kTraceLineLimit. Throws TraceError; a file that cannot be read is refused with advice to check
// the file named in `named_by`, the setting or option that named it. A last line without a line
// end that does not read (torn by a write that failed, or a power cut) is left out after
// events, and told in torn_warning when it is given.
std::vector<Observation> LoadTraceFile(const std::string& path,
                                       std::string_view named_by = kPortSettingName,
                                       std::string* torn_warning = nullptr);

}  // namespace veltrano
