// SPDX-License-Identifier: GPL-3.0-or-later
// --format report: the analysis for people, UTF-8 text, each input headed, a block for each
// call, the findings where they happen, the summary last (findings in colour on a terminal).
#pragma once

#include <memory>

#include "sinks/output_writer.h"

namespace veltrano::analysis {

// colour: findings in colour. findings_only: the report shows findings alone, those of calls
// too, where they happen.
std::unique_ptr<OutputWriter> MakeReportWriter(OutputStream& out, bool colour,
                                               bool findings_only = false);

}  // namespace veltrano::analysis
