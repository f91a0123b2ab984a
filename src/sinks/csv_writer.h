// SPDX-License-Identifier: GPL-3.0-or-later
// --format csv: a header, then one row per change (RFC 4180).
#pragma once

#include <memory>

#include "sinks/output_writer.h"

namespace veltrano::analysis {

std::unique_ptr<OutputWriter> MakeCsvWriter(OutputStream& out);

}  // namespace veltrano::analysis
