// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis's objects as JSON, as the jsonl output, the calls-csv output and the live view's
// events give them: the fields of each in their order, and the fields that say where an object
// comes from.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/call_analysis.h"
#include "formats/input_info.h"

namespace veltrano::analysis {

// Ordered, so that every object begins with its "type".
using AnalysisJson = nlohmann::ordered_json;

// The objects of a finding ("anomaly"), a line event ("event") and a call ("call"), their fields
// assigned into `o`, "type" first. Fields `o` has already keep their place: one put after the
// type beforehand ("trunk") stays there. A call's object may be filled anew for every call (its
// strings keep their storage).
void FillFindingObject(AnalysisJson& o, const Finding& finding, const InputInfo& info);
void FillLineEventObject(AnalysisJson& o, const LineEvent& event, const InputInfo& info);
void FillCallObject(AnalysisJson& o, const Call& call, const InputInfo& info);

// A JSON string of a name from outside (NameText: valid UTF-8 whatever the name).
std::string JsonName(std::string_view name);

// The fields that say where an object of an input comes from, after its own: the channel of a
// span's input (every_channel: null where the input is not a span's channel, so that every
// object has the field), then the input's name when several inputs go into the output.
void AddSourceFields(AnalysisJson& o, const InputInfo& info, bool every_channel, bool name_input);

// The object in one line, compact, appended to `out` (without a line end).
void AppendJson(std::string& out, const AnalysisJson& object);

}  // namespace veltrano::analysis
