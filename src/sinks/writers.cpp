// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/writers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#include "sinks/time_text.h"
#include "systems/signalling_systems.h"

namespace veltrano::analysis {
namespace {

// Ordered, so that every object begins with its "type".
using json = nlohmann::ordered_json;

constexpr std::string_view kLineFeed = "\n";
constexpr std::string_view kCsvLineEnd = "\r\n";
constexpr std::string_view kCsvHeader =
    "date,time,interval,forward_a,forward_b,backward_a,backward_b,code,line,call,phase,finding";
constexpr std::string_view kCsvChannelColumn = ",channel";
constexpr std::string_view kCsvInputColumn = ",input";
constexpr std::string_view kFindingSeparator = "; ";

// SGR sequences of the report on a terminal.
constexpr std::string_view kWarningColour = "\x1b[1;33m";
constexpr std::string_view kCallColour = "\x1b[1m";
constexpr std::string_view kNormalColour = "\x1b[0m";

json OptionalMs(const std::optional<std::int64_t>& us) {
  return us ? json(Milliseconds(*us)) : json(nullptr);
}
json OptionalNumber(const std::optional<int>& number) {
  return number ? json(*number) : json(nullptr);
}

// The fields of a call, as the jsonl call object and the calls-csv row give them, assigned anew
// into `o` (its strings keep their storage from call to call).
void FillCallObject(json& o, const Call& call, const InputInfo& info) {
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
  o["cleared_by"] = call.cleared_by ? json(std::string(1, *call.cleared_by)) : json(nullptr);
  o["seizure_ack_ms"] = OptionalMs(call.seizure_ack);
  o["answer_ms"] = call.answer ? json(Milliseconds(*call.answer - call.start)) : json(nullptr);
  o["conversation_ms"] = Milliseconds(call.ConversationTime());
  o["release_guard_ms"] = OptionalMs(call.release_guard);
  o["duration_ms"] = Milliseconds(call.Duration());
  o["findings"] = call.findings.size();
}

// The fields that say where an object of an input comes from, after its own: the channel of a
// span's input (every_channel: null where the input is not a span's channel, so that every
// object has the field), then the input's name when several inputs go into the output.
void AddSourceFields(json& o, const InputInfo& info, bool every_channel, bool name_input) {
  if (info.channel != 0) {
    o["channel"] = info.channel;
  } else if (every_channel) {
    o["channel"] = nullptr;
  }
  if (name_input) o["input"] = info.name;
}

// --- JSON lines ------------------------------------------------------------------------------

class JsonlWriter : public OutputWriter {
 public:
  using OutputWriter::OutputWriter;

  void BeginInput(const InputInfo& input) override {
    OutputWriter::BeginInput(input);
    if (name_inputs()) input_json_ = json(input.name).dump();
  }
  void OnChange(const InterpretedChange& change) override {
    AppendChangeJson(Text(), change, info(), input_json_);
    Put({});
  }
  void OnFinding(const Finding& finding) override {
    Line({{"type", "anomaly"},
          {"time", TimeText(finding.time, info(), 'T', true)},
          {"call", OptionalNumber(finding.call)},
          {"kind", FindingKindName(finding.kind)},
          {"text", finding.text}});
  }
  void OnLineEvent(const LineEvent& event) override {
    Line({{"type", "event"},
          {"time", TimeText(event.time, info(), 'T', true)},
          {"kind", LineEventName(event.kind)}});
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
    json named = object;
    AddSourceFields(named, info(), false, name_inputs());
    Serialize(named);
  }
  void OnSummary(const Summary& summary) override {
    json findings = json::object();
    for (int k = 0; k < kFindingKindCount; ++k) {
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
    nlohmann::detail::serializer<json> serializer(
        nlohmann::detail::output_adapter<char, std::string>(Text()), ' ');
    serializer.dump(object, false, false, 0);
    Put(kLineFeed);
  }

  json call_ = json::object();
  std::string input_json_;
};

// --- CSV -------------------------------------------------------------------------------------

class CsvWriter : public OutputWriter {
 public:
  CsvWriter(OutputStream& out) : OutputWriter(out) {}

  void BeginInput(const InputInfo& input) override {
    OutputWriter::BeginInput(input);
    if (header_written_) return;
    header_written_ = true;
    Text().append(kCsvHeader);
    if (name_channels()) Text().append(kCsvChannelColumn);
    if (name_inputs()) Text().append(kCsvInputColumn);
    Text().append(kCsvLineEnd);
  }

  void OnChange(const InterpretedChange& interpreted) override {
    const Change& change = interpreted.change;
    const SignallingBits bits = BitsOf(change.code);
    AppendCsvField(Text(), DateText(change.time, info()));
    Text() += ',';
    Text() += TimeOfDayText(change.time, info(), true);
    Text() += ',';
    Text() += SecondsText(change.interval, info());
    for (int bit : {bits.forward_a, bits.forward_b, bits.backward_a, bits.backward_b}) {
      Text() += ',';
      Text() += static_cast<char>('0' + bit);
    }
    Text() += ',';
    Text() += std::to_string(change.code);
    Text() += ',';
    AppendCsvField(Text(), Meaning(info().system, change.code));
    Text() += ',';
    if (interpreted.call) Text() += std::to_string(*interpreted.call);
    Text() += ',';
    Text() += PhaseName(interpreted.phase);
    Text() += ',';
    std::string findings;
    for (const Finding& finding : interpreted.findings) {
      if (!findings.empty()) findings += kFindingSeparator;
      findings += std::string(FindingKindName(finding.kind)) + ": " + finding.text;
    }
    AppendCsvField(Text(), findings);
    if (name_channels()) {
      Text() += ',';
      if (info().channel != 0) Text() += std::to_string(info().channel);
    }
    if (name_inputs()) {
      Text() += ',';
      AppendCsvField(Text(), info().name);
    }
    Put(kCsvLineEnd);
  }
  void OnFinding(const Finding&) override {}
  void OnLineEvent(const LineEvent&) override {}
  void OnCall(const Call&) override {}
  void OnSummary(const Summary&) override {}

 private:
  bool header_written_ = false;
};

// --- Calls CSV -------------------------------------------------------------------------------

// One row per call, the fields of the jsonl call object in its order (a null is an empty field),
// so that questions about calls need no counting of per-change rows.
class CallsCsvWriter : public OutputWriter {
 public:
  explicit CallsCsvWriter(OutputStream& out) : OutputWriter(out) {}

  void OnChange(const InterpretedChange&) override {}
  void OnFinding(const Finding&) override {}
  void OnLineEvent(const LineEvent&) override {}
  void OnCall(const Call& call) override {
    FillCallObject(call_, call, info());
    AddSourceFields(call_, info(), name_channels(), name_inputs());
    if (!header_written_) WriteHeader();
    bool first = true;
    for (const auto& [name, value] : call_.items()) {
      if (name == "type") continue;
      if (!first) Text() += ',';
      first = false;
      if (value.is_string()) {
        AppendCsvField(Text(), value.get_ref<const std::string&>());
      } else if (!value.is_null()) {
        Text() += value.dump();
      }
    }
    Put(kCsvLineEnd);
  }
  void OnSummary(const Summary&) override {
    if (header_written_) return;
    FillCallObject(call_, Call{}, info());  // no call: the header alone, from a call's fields
    AddSourceFields(call_, info(), name_channels(), name_inputs());
    WriteHeader();
    Put({});
  }

 private:
  void WriteHeader() {
    header_written_ = true;
    bool first = true;
    for (const auto& [name, value] : call_.items()) {
      if (name == "type") continue;
      if (!first) Text() += ',';
      first = false;
      Text() += name;
    }
    Text() += kCsvLineEnd;
  }

  json call_ = json::object();
  bool header_written_ = false;
};

// --- Report ----------------------------------------------------------------------------------

// The phases of a call as the report lists them: the pulses and pauses of dialling as one entry,
// the metering pulses inside the conversation.
struct ReportPhase {
  Phase phase;
  std::int64_t start;
  std::int64_t end;
};

std::vector<ReportPhase> ReportPhases(const Call& call) {
  std::vector<ReportPhase> phases;
  for (const PhaseSpan& span : call.phases) {
    const Phase phase = BandPhase(span.phase);
    if (!phases.empty() && phases.back().phase == phase) {
      phases.back().end = span.end;
    } else {
      phases.push_back({phase, span.start, span.end});
    }
  }
  return phases;
}

class ReportWriter : public OutputWriter {
 public:
  ReportWriter(OutputStream& out, bool colour, bool findings_only)
      : OutputWriter(out), colour_(colour), findings_only_(findings_only) {}

  // An input's heading comes first; a span's channel is headed only once something of it is
  // shown, and one that shows nothing is one line (EndChannel), so that the thirty channels of a
  // span come to a block for each channel with calls and a line for each idle one.
  void BeginInput(const InputInfo& input) override {
    EndChannel();
    OutputWriter::BeginInput(input);
    if (input.channel != 0) {
      channel_pending_ = true;
      channel_changes_ = 0;
      return;
    }
    Heading();
  }

  void OnChange(const InterpretedChange&) override { ++channel_changes_; }
  void OnFinding(const Finding& finding) override {
    if (finding.call && !findings_only_) return;  // listed in the call's block
    Shown();
    Put(Warning("  ! " + TimeText(finding.time, info()) + "  " +
                std::string(FindingKindName(finding.kind)) + ": " + finding.text) +
        "\n");
  }
  void OnLineEvent(const LineEvent& event) override {
    Shown();
    if (event.kind == LineEventKind::kBlocking) {
      blocked_at_ = event.time;
      Put(TimeText(event.time, info()) + "  line blocked\n\n");
    } else {
      Put(TimeText(event.time, info()) + "  line unblocked, after " +
          DurationText(event.time - blocked_at_) + "\n\n");
    }
  }
  void OnCall(const Call& call) override {
    Shown();
    std::string head = "Call " + std::to_string(call.number) + "  " + TimeText(call.start, info());
    head += call.open ? "  open at the end of the input" : "  " + DurationText(call.Duration());
    head += call.answer ? ", answered" : ", not answered";
    if (call.busy) head += ", busy";
    if (call.forced_release) head += ", forced release";
    if (call.cleared_by) head += std::string(", cleared first by ") + *call.cleared_by;
    Put((colour_ ? std::string(kCallColour) + head + std::string(kNormalColour) : head) + "\n");

    for (const ReportPhase& phase : ReportPhases(call)) {
      std::string line = "  " + TimeOfDayText(phase.start, info()) + "  ";
      std::string name(PhaseName(phase.phase));
      name.resize(std::max<std::size_t>(name.size(), 15), ' ');
      line += name + DurationText(phase.end - phase.start);
      if (phase.phase == Phase::kDialling) line += "  digits " + call.DialledNumber();
      if (phase.phase == Phase::kAnswer && !call.metering.empty()) {
        line += "  metering pulses " + std::to_string(CountMetering(call, phase.start, phase.end));
      }
      Put(line + "\n");
    }

    std::string facts;
    auto fact = [&facts](const std::string& text) {
      facts += facts.empty() ? "  " : "; ";
      facts += text;
    };
    if (!call.digits.empty()) fact("dialled " + call.DialledNumber());
    if (call.seizure_ack) fact("seizure acknowledged after " + DurationText(*call.seizure_ack));
    if (call.answer) {
      fact("answered after " + DurationText(*call.answer - call.start));
      fact("conversation " + DurationText(call.ConversationTime()));
    }
    if (SystemOf(info().system).Meters())
      fact("metering pulses " + std::to_string(call.metering.size()));
    if (call.release_guard) fact("release guard after " + DurationText(*call.release_guard));
    if (!facts.empty()) Put(facts + "\n");
    for (const Finding& finding : call.findings) {
      Put(Warning("  ! " + TimeOfDayText(finding.time, info()) + "  " +
                  std::string(FindingKindName(finding.kind)) + ": " + finding.text) +
          "\n");
    }
    Put("\n");
  }
  void OnSummary(const Summary& summary) override {
    EndChannel();
    EndIdleLines();
    std::string text =
        "Summary: changes " + std::to_string(summary.changes) + ", calls " +
        std::to_string(summary.calls) + " (answered " + std::to_string(summary.answered) +
        ", not answered " + std::to_string(summary.not_answered) + ", busy " +
        std::to_string(summary.busy) + ", open " + std::to_string(summary.open) + ")\n";
    text += "  conversation " + DurationText(summary.conversation) + ", metering pulses " +
            std::to_string(summary.metering_pulses) + ", blockings " +
            std::to_string(summary.blockings) + "\n";
    Put(text);
    std::string findings;
    for (int k = 0; k < kFindingKindCount; ++k) {
      if (summary.findings[k] == 0) continue;
      findings += (findings.empty() ? "" : ", ") +
                  std::string(FindingKindName(static_cast<FindingKind>(k))) + " " +
                  std::to_string(summary.findings[k]);
    }
    Put(findings.empty() ? std::string("  no anomalies\n")
                         : Warning("  anomalies: " + findings) + "\n");
  }

 private:
  static std::size_t CountMetering(const Call& call, std::int64_t from, std::int64_t until) {
    std::size_t count = 0;
    for (const Pulse& pulse : call.metering) {
      count += pulse.start >= from && pulse.start < until ? 1 : 0;
    }
    return count;
  }
  std::string Warning(const std::string& text) const {
    return colour_ ? std::string(kWarningColour) + text + std::string(kNormalColour) : text;
  }
  void Heading() {
    EndIdleLines();
    const InputInfo& input = info();
    const char* kind = input.log_file       ? "log file"
                       : input.channel != 0 ? "span channel"
                       : input.span_alarms  ? "alarms of an E1 span"
                                            : "recording";
    Put(ShownInputName(input.name) + ": " + kind + ", " + std::string(ShortName(input.system)) +
        "\n\n");
  }
  // Something of the input is shown: a span channel's heading comes before it.
  void Shown() {
    if (!channel_pending_) return;
    channel_pending_ = false;
    Heading();
  }
  // The end of an input: a span channel that showed nothing is one line.
  void EndChannel() {
    if (!channel_pending_) return;
    channel_pending_ = false;
    idle_lines_ = true;
    Put(ShownInputName(info().name) +
        (findings_only_ ? std::string(": no findings")
                        : ": idle, no calls (changes " + std::to_string(channel_changes_) + ")") +
        "\n");
  }
  // The idle channels' lines end in a blank line before what follows.
  void EndIdleLines() {
    if (!idle_lines_) return;
    idle_lines_ = false;
    Put("\n");
  }

  bool colour_;
  bool findings_only_;
  bool channel_pending_ = false;  // a span channel begun, nothing of it shown yet
  bool idle_lines_ = false;       // the last lines are idle channels' lines
  std::int64_t channel_changes_ = 0;
  std::int64_t blocked_at_ = 0;
};

}  // namespace

void OutputWriter::Flush() {
  if (buffer_.empty()) return;
  out_.Write(buffer_);
  buffer_.clear();
}

std::unique_ptr<OutputWriter> MakeReportWriter(OutputStream& out, bool colour, bool findings_only) {
  return std::make_unique<ReportWriter>(out, colour, findings_only);
}

std::unique_ptr<OutputWriter> MakeCsvWriter(OutputStream& out) {
  return std::make_unique<CsvWriter>(out);
}

std::unique_ptr<OutputWriter> MakeCallsCsvWriter(OutputStream& out) {
  return std::make_unique<CallsCsvWriter>(out);
}

std::unique_ptr<OutputWriter> MakeJsonlWriter(OutputStream& out) {
  return std::make_unique<JsonlWriter>(out);
}

void AppendChangeJson(std::string& out, const InterpretedChange& change, const InputInfo& info,
                      std::string_view input_json) {
  constexpr std::string_view kStart = R"({"type":"change","time":")";
  constexpr std::string_view kCode = R"(","code":)";
  constexpr std::string_view kPhase = R"(,"phase":")";
  constexpr std::string_view kCall = R"(","call":)";
  constexpr std::string_view kNull = "null";
  constexpr std::string_view kChannel = R"(,"channel":)";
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

void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(field);
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace veltrano::analysis
