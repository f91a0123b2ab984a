// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/analysis_json.h"

#include "sinks/time_text.h"
#include "systems/signalling_systems.h"
#include "text/quoted_text.h"

namespace veltrano::analysis {
namespace {

// Turns findings, line events and calls into ordered JSON objects and writes them as compact text.
// A caller fills an object with one of the Fill functions, AddSourceFields then puts the origin
// after those fields, and AppendJson serializes the result. A call's absent values become null
// instead of losing their key, so FillCallObject sets the same keys whatever the call went
// through.
AnalysisJson OptionalMs(const std::optional<std::int64_t>& us) {
  return us ? AnalysisJson(Milliseconds(*us)) : AnalysisJson(nullptr);
}

AnalysisJson OptionalNumber(const std::optional<int>& number) {
  return number ? AnalysisJson(*number) : AnalysisJson(nullptr);
}

}  // namespace

void FillFindingObject(AnalysisJson& o, const Finding& finding, const InputInfo& info) {
  o["type"] = "anomaly";
  o["time"] = TimeText(finding.time, info, 'T', true);
  o["call"] = OptionalNumber(finding.call);
  o["kind"] = FindingKindName(finding.kind);
  o["text"] = finding.text;
}

void FillLineEventObject(AnalysisJson& o, const LineEvent& event, const InputInfo& info) {
  o["type"] = "event";
  o["time"] = TimeText(event.time, info, 'T', true);
  o["kind"] = LineEventName(event.kind);
}

void FillCallObject(AnalysisJson& o, const Call& call, const InputInfo& info) {
  using json = AnalysisJson;
  o["type"] = "call";
  o["number"] = call.number;
  o["system"] = SystemOf(info.system).number;
  o["start"] = TimeText(call.start, info, 'T', true);
  o["end"] = TimeText(call.end, info, 'T', true);
  o["open"] = call.open;
  o["answered"] = call.answer.has_value();
  o["busy"] = call.busy;
  o["forced_release"] = call.forced_release;
  o["digits"] = call.DialledNumber();
  o["metering_pulses"] = call.metering.size();
  // A one-character string, because a char given directly would become a JSON number.
  o["cleared_by"] = call.cleared_by ? json(std::string(1, *call.cleared_by)) : json(nullptr);
  o["seizure_ack_ms"] = OptionalMs(call.seizure_ack);
  // The answer is held as a time, not a duration, so the start is taken off: a start of 2,000,000
  // and an answer of 5,500,000 pass 3,500,000 to Milliseconds.
  o["answer_ms"] = call.answer ? json(Milliseconds(*call.answer - call.start)) : json(nullptr);
  o["conversation_ms"] = Milliseconds(call.ConversationTime());
  o["release_guard_ms"] = OptionalMs(call.release_guard);
  o["duration_ms"] = Milliseconds(call.Duration());
  o["findings"] = call.findings.size();
}

void AddSourceFields(AnalysisJson& o, const InputInfo& info, bool every_channel, bool name_input) {
  // Channel 0 means no span channel: the field is then null with every_channel and not added
  // without it.
  if (info.channel != 0) {
    o["channel"] = info.channel;
  } else if (every_channel) {
    o["channel"] = nullptr;
  }
  if (name_input) o["input"] = NameText(info.name);
}

std::string JsonName(std::string_view name) { return AnalysisJson(NameText(name)).dump(); }

void AppendJson(std::string& out, const AnalysisJson& object) {
  // The library's serializer is used directly so that the text lands at the end of `out`, without
  // the temporary string dump() would return.
  nlohmann::detail::serializer<AnalysisJson> serializer(
      nlohmann::detail::output_adapter<char, std::string>(out), ' ');
  serializer.dump(object, false, false, 0);
}

}  // namespace veltrano::analysis
