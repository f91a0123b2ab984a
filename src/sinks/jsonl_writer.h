// SPDX-License-Identifier: GPL-3.0-or-later
// --format jsonl: JSON lines, one object per change, finding, line event and call, and the
// summary last.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sinks/output_writer.h"

namespace veltrano::analysis {

std::unique_ptr<OutputWriter> MakeJsonlWriter(OutputStream& out);

// The change line of the JSON lines output, written without building a JSON value; the fields
// are a number, names from fixed tables and time texts, none of which needs escaping.
// input_json: a JSON string naming the input, added as its field "input"; empty: none.
// trunk_json: a JSON string naming the trunk, its field "trunk" after the type (the live view's
// events); empty: none.
void AppendChangeJson(std::string& out, const InterpretedChange& change, const InputInfo& info,
                      std::string_view input_json = {}, std::string_view trunk_json = {});

}  // namespace veltrano::analysis
