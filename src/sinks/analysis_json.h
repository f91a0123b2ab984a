// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis's objects as JSON, as the jsonl output, the calls-csv output and the live view's
// events give them: the fields of each in their order, and the fields that say where an object
// comes from.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "engine/call_analysis.h"
#include "sources/inputs.h"

namespace veltrano::analysis {

// Ordered, so that every object begins with its "type".
using AnalysisJson = nlohmann::ordered_json;

// The fields of a call, assigned anew into `o` (its strings keep their storage from call to
// call).
void FillCallObject(AnalysisJson& o, const Call& call, const InputInfo& info);

// The fields that say where an object of an input comes from, after its own: the channel of a
// span's input (every_channel: null where the input is not a span's channel, so that every
// object has the field), then the input's name when several inputs go into the output.
void AddSourceFields(AnalysisJson& o, const InputInfo& info, bool every_channel, bool name_input);

// The object in one line, compact, appended to `out` (without a line end).
void AppendJson(std::string& out, const AnalysisJson& object);

}  // namespace veltrano::analysis
