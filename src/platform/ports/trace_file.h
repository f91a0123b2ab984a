// SPDX-License-Identifier: GPL-3.0-or-later
// A trace file read whole from the host (formats/trace.h gives the format).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/trace.h"
#include "platform/process/settings_error.h"

namespace veltrano {

// Reads and parses the trace file at path: a regular file within kTraceFileLimit and
// kTraceLineLimit. Throws TraceError; a file that cannot be read is refused with advice to check
// the file named in `named_by`, the setting or option that named it.
std::vector<TraceEvent> LoadTraceFile(const std::string& path,
                                      std::string_view named_by = kPortSettingName);

}  // namespace veltrano
