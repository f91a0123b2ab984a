// SPDX-License-Identifier: GPL-3.0-or-later
// --format calls-csv: one row per call, the fields of the jsonl call object in its order (a
// null is an empty field), so that questions about calls need no counting of per-change rows.
#pragma once

#include <memory>

#include "sinks/output_writer.h"

namespace veltrano::analysis {

std::unique_ptr<OutputWriter> MakeCallsCsvWriter(OutputStream& out);

}  // namespace veltrano::analysis
