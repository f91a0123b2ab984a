// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/jsonl_writer.h"

#include <charconv>
#include <cstring>

#include "sinks/analysis_json.h"
#include "sinks/time_text.h"
#include "systems/signalling_systems.h"

namespace veltrano::analysis {
namespace {

using json = AnalysisJson;

// Turns the analysis callbacks into lines of JSON in the base writer's buffer. Findings, line
// events and calls are filled into a JSON object and pass through Line, which adds source fields
// when they are needed, and then Serialize; the summary goes to Serialize directly. Changes build
// no object: AppendChangeJson formats them straight into the buffer. Both paths end with Put,
// where the base decides whether to flush. BeginInput has to come first, because info()
// dereferences the pointer it stores.
constexpr std::string_view kLineFeed = "\n";

class JsonlWriter : public OutputWriter {
 public:
  using OutputWriter::OutputWriter;

  void BeginInput(const InputInfo& input) override {
    OutputWriter::BeginInput(input);
    // The name is encoded once here and reused for each change of the input. set_name_inputs
    // therefore has to be called before BeginInput, or change lines go without their "input"
    // field.
    if (name_inputs()) input_json_ = JsonName(input.name);
  }
  void OnChange(const InterpretedChange& change) override {
    AppendChangeJson(Text(), change, info(), input_json_);
    // AppendChangeJson has already ended the line, so this adds no text; it gives the base its
    // chance to flush a full buffer.
    Put({});
  }
  void OnFinding(const Finding& finding) override {
    json object;
    FillFindingObject(object, finding, info());
    Line(object);
  }
  void OnLineEvent(const LineEvent& event) override {
    json object;
    FillLineEventObject(object, event, info());
    Line(object);
  }
  // One object, its fields assigned anew for every call (its strings keep their storage),
  // written into the output's buffer.
  void OnCall(const Call& call) override {
    FillCallObject(call_, call, info());
    Line(call_);
  }
  // The object of an input's change, finding, event or call, with the channel of a span's
  // input and then its input's name last when several inputs go into the output. (The summary,
  // of all inputs, is serialized as it is.)
  void Line(const json& object) {
    if (info().channel == 0 && !name_inputs()) return Serialize(object);
    // The fields go into a copy because object may be call_, which lives on and is filled again
    // for the next call.
    json named = object;
    AddSourceFields(named, info(), false, name_inputs());
    Serialize(named);
  }
  void OnSummary(const Summary& summary) override {
    json findings = json::object();
    for (int k = 0; k < kFindingKindCount; ++k) {
      // Kinds with a count of zero are written too, so a reader finds the same keys in each
      // summary.
      findings[std::string(FindingKindName(static_cast<FindingKind>(k)))] = summary.findings[k];
    }
    Serialize({{"type", "summary"},
               {"changes", summary.changes},
               {"calls", summary.calls},
               {"answered", summary.answered},
               {"not_answered", summary.not_answered},
               {"busy", summary.busy},
               {"open", summary.open},
               {"blockings", summary.blockings},
               {"conversation_ms", Milliseconds(summary.conversation)},
               {"metering_pulses", summary.metering_pulses},
               {"anomalies", summary.FindingCount()},
               {"anomalies_by_kind", findings}});
  }

 private:
  void Serialize(const json& object) {
    AppendJson(Text(), object);
    Put(kLineFeed);
  }

  json call_ = json::object();
  std::string input_json_;
};

}  // namespace

std::unique_ptr<OutputWriter> MakeJsonlWriter(OutputStream& out) {
  return std::make_unique<JsonlWriter>(out);
}

void AppendChangeJson(std::string& out, const InterpretedChange& change, const InputInfo& info,
                      std::string_view input_json, std::string_view trunk_json) {
  constexpr std::string_view kType = R"({"type":"change")";
  constexpr std::string_view kTrunk = R"(,"trunk":)";
  constexpr std::string_view kStart = R"(,"time":")";
  constexpr std::string_view kCode = R"(","code":)";
  constexpr std::string_view kPhase = R"(,"phase":")";
  constexpr std::string_view kCall = R"(","call":)";
  constexpr std::string_view kNull = "null";
  constexpr std::string_view kChannel = R"(,"channel":)";
  out.append(kType);
  if (!trunk_json.empty()) {
    out.append(kTrunk);
    out.append(trunk_json);
  }
  // The fixed texts after kStart and the time take 39 characters (9 + 10 + 9 + 11), which leaves
  // 57 of the 96 for the code, phase name, call number and channel. A new field here needs a
  // larger allowance. The trunk and input names have no fixed length, so they are appended to out
  // instead.
  char line[kStart.size() + kMaxTimeText + 96];
  char* at = line;
  auto put = [&at](std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  };
  put(kStart);
  at = WriteTimeText(at, change.change.time, info);
  put(kCode);
  at = std::to_chars(at, line + sizeof line, change.change.code).ptr;
  put(kPhase);
  put(PhaseName(change.phase));
  put(kCall);
  // A change outside a call keeps the field, as null, whereas a channel of 0 drops its field
  // altogether.
  if (change.call) {
    at = std::to_chars(at, line + sizeof line, *change.call).ptr;
  } else {
    put(kNull);
  }
  if (info.channel != 0) {
    put(kChannel);
    at = std::to_chars(at, line + sizeof line, info.channel).ptr;
  }
  out.append(line, at);
  if (!input_json.empty()) {
    out.append(R"(,"input":)");
    out.append(input_json);
  }
  out.append("}\n");
}

}  // namespace veltrano::analysis
