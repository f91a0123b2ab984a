// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/writers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#include "analysis/time_text.h"
#include "line/signalling_systems.h"

namespace veltrano::analysis {
namespace {

// Ordered, so that every object begins with its "type".
using json = nlohmann::ordered_json;

constexpr std::string_view kLineFeed = "\n";
constexpr std::string_view kCsvLineEnd = "\r\n";
// The column order is repeated by hand in CsvWriter::OnChange, so a column added or moved here
// must be added or moved there too.
constexpr std::string_view kCsvHeader =
    "date,time,interval,forward_a,forward_b,backward_a,backward_b,code,line,call,phase,finding";
constexpr std::string_view kFindingSeparator = "; ";

// SGR sequences of the report on a terminal.
constexpr std::string_view kWarningColour = "\x1b[1;33m";
constexpr std::string_view kCallColour = "\x1b[1m";
constexpr std::string_view kNormalColour = "\x1b[0m";

// An absent value becomes null and its key stays, so every call object has the same fields.
json OptionalMs(const std::optional<std::int64_t>& us) {
  return us ? json(Milliseconds(*us)) : json(nullptr);
}
json OptionalNumber(const std::optional<int>& number) {
  return number ? json(*number) : json(nullptr);
}

// --- JSON lines ------------------------------------------------------------------------------

class JsonlWriter : public OutputWriter {
 public:
  using OutputWriter::OutputWriter;

  // AppendChangeJson writes the whole line into the buffer, channel and line feed included. The
  // empty Put adds nothing; it is there for its size check, without which a run of changes would
  // gather without being handed on.
  void OnChange(const InterpretedChange& change) override {
    AppendChangeJson(Text(), change, info());
    Put({});
  }
  void OnFinding(const Finding& finding) override {
    // The JSON library takes a braced list of pairs that each begin with a string as an object,
    // and the ordered type keeps the fields in the order written here.
    Line({{"type", "anomaly"},
          {"time", TimeText(finding.time, info(), 'T')},
          {"call", OptionalNumber(finding.call)},
          {"kind", FindingKindName(finding.kind)},
          {"text", finding.text}});
  }
  void OnLineEvent(const LineEvent& event) override {
    Line({{"type", "event"},
          {"time", TimeText(event.time, info(), 'T')},
          {"kind", LineEventName(event.kind)}});
  }
  // One object, its fields assigned anew for every call (its strings keep their storage),
  // written into the output's buffer.
  void OnCall(const Call& call) override {
    // Assigning to a key that exists keeps its place, so the order is set by the first call. Every
    // field has to be assigned on every call: one set only under a condition would still show the
    // value of the call before.
    json& o = call_;
    o["type"] = "call";
    o["number"] = call.number;
    o["system"] = info().system;
    o["start"] = TimeText(call.start, info(), 'T');
    o["end"] = TimeText(call.end, info(), 'T');
    o["open"] = call.open;
    o["answered"] = call.answer.has_value();
    o["busy"] = call.busy;
    o["forced_release"] = call.forced_release;
    o["digits"] = call.DialledNumber();
    o["metering_pulses"] = call.metering.size();
    // Wrapped in a string because the JSON library would write a bare char as a number.
    o["cleared_by"] = call.cleared_by ? json(std::string(1, *call.cleared_by)) : json(nullptr);
    o["seizure_ack_ms"] = OptionalMs(call.seizure_ack);
    // The answer is a point in time and has to be taken relative to the seizure, whereas
    // seizure_ack and release_guard are durations already.
    o["answer_ms"] = call.answer ? json(Milliseconds(*call.answer - call.start)) : json(nullptr);
    o["conversation_ms"] = Milliseconds(call.ConversationTime());
    o["release_guard_ms"] = OptionalMs(call.release_guard);
    o["duration_ms"] = Milliseconds(call.Duration());
    o["findings"] = call.findings.size();
    Line(o);
  }
  void OnSummary(const Summary& summary) override {
    json findings = json::object();
    // Kinds that were not found are written too, with 0, so a reader can rely on the keys. The
    // loop needs the kinds to be numbered from 0 without gaps.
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
  // The object of an input's change, finding, event or call, with the channel of a span's
  // input last. (The summary, of all inputs, is serialized as it is.)
  void Line(const json& object) {
    if (info().channel != 0) {
      // The channel goes into a copy because OnCall passes call_, which is reused: a channel left
      // in it would show up in the calls of a later input that has none.
      json with_channel = object;
      with_channel["channel"] = info().channel;
      Serialize(with_channel);
      return;
    }
    Serialize(object);
  }
  void Serialize(const json& object) {
    // Using the library's serializer directly writes into the gathered text and saves the
    // temporary string that dump() returns. It sits in the library's detail namespace, so check it
    // when the library is upgraded. The two false arguments ask for one line without indentation
    // and for UTF-8 left unescaped; the indent character is then unused.
    nlohmann::detail::serializer<json> serializer(
        nlohmann::detail::output_adapter<char, std::string>(Text()), ' ');
    serializer.dump(object, false, false, 0);
    Put(kLineFeed);
  }

  // Holds the last call's fields between calls; see OnCall.
  json call_ = json::object();
};

// --- CSV -------------------------------------------------------------------------------------

class CsvWriter : public OutputWriter {
 public:
  // The header is gathered at construction, before any input begins, so it stands once above the
  // rows of all inputs and is there even when no change follows.
  CsvWriter(OutputStream& out) : OutputWriter(out) {
    Text().append(kCsvHeader);
    Text().append(kCsvLineEnd);
  }

  void OnChange(const InterpretedChange& interpreted) override {
    const Change& change = interpreted.change;
    const SignallingBits bits = BitsOf(change.code);
    AppendCsvField(Text(), DateText(change.time, info()));
    Text() += ',';
    Text() += TimeOfDayText(change.time, info());
    Text() += ',';
    Text() += SecondsText(change.interval, info());
    // The order of the four bits is that of the header's columns.
    for (int bit : {bits.forward_a, bits.forward_b, bits.backward_a, bits.backward_b}) {
      Text() += ',';
      Text() += static_cast<char>('0' + bit);
    }
    Text() += ',';
    Text() += std::to_string(change.code);
    Text() += ',';
    AppendCsvField(Text(), Meaning(info().system, change.code));
    Text() += ',';
    // Outside a call the field stays empty, but its comma is still written so that the later
    // columns keep their place.
    if (interpreted.call) Text() += std::to_string(*interpreted.call);
    Text() += ',';
    Text() += PhaseName(interpreted.phase);
    Text() += ',';
    // All findings of the change share the last column, joined first and quoted as a whole, since
    // their texts may hold commas or quotes.
    std::string findings;
    for (const Finding& finding : interpreted.findings) {
      if (!findings.empty()) findings += kFindingSeparator;
      findings += std::string(FindingKindName(finding.kind)) + ": " + finding.text;
    }
    AppendCsvField(Text(), findings);
    Put(kCsvLineEnd);
  }
  // A finding reaches the CSV through the findings of its change, in OnChange; events, calls and
  // the summary have no row.
  void OnFinding(const Finding&) override {}
  void OnLineEvent(const LineEvent&) override {}
  void OnCall(const Call&) override {}
  void OnSummary(const Summary&) override {}
};

// --- Report ----------------------------------------------------------------------------------

// The phases of a call as the report lists them: the pulses and pauses of dialling as one entry,
// the metering pulses inside the conversation.
struct ReportPhase {
  Phase phase;
  std::int64_t start;
  std::int64_t end;
};

// Merges neighbouring spans only: two dialling spans of 100 to 160 and 160 to 200 become one of
// 100 to 200, but a phase that returns after a different one gets an entry of its own.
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
  ReportWriter(OutputStream& out, bool colour) : OutputWriter(out), colour_(colour) {}

  void BeginInput(const InputInfo& input) override {
    // Has to come first: the base stores the address of `input`, and info() dereferences it in all
    // later callbacks. The input must therefore outlive them.
    OutputWriter::BeginInput(input);
    const std::string name = ShownInputName(input.name);
    Put(name + ": " + (input.log_file ? "log file" : "recording") + ", " +
        std::string(ShortName(input.system)) + "\n\n");
  }

  void OnChange(const InterpretedChange&) override {}
  void OnFinding(const Finding& finding) override {
    if (finding.call) return;  // listed in the call's block
    Put(Warning("  ! " + TimeText(finding.time, info()) + "  " +
                std::string(FindingKindName(finding.kind)) + ": " + finding.text) +
        "\n");
  }
  void OnLineEvent(const LineEvent& event) override {
    if (event.kind == LineEventKind::kBlocking) {
      // Kept for the unblocking event, whose line gives the time passed since.
      blocked_at_ = event.time;
      Put(TimeText(event.time, info()) + "  line blocked\n\n");
    } else {
      Put(TimeText(event.time, info()) + "  line unblocked, after " +
          DurationText(event.time - blocked_at_) + "\n\n");
    }
  }
  void OnCall(const Call& call) override {
    std::string head = "Call " + std::to_string(call.number) + "  " + TimeText(call.start, info());
    head += call.open ? "  open at the end of the input" : "  " + DurationText(call.Duration());
    head += call.answer ? ", answered" : ", not answered";
    if (call.busy) head += ", busy";
    if (call.forced_release) head += ", forced release";
    if (call.cleared_by) head += std::string(", cleared first by ") + *call.cleared_by;
    // The line feed stays outside the colour sequences, so the colour is reset before the line
    // ends.
    Put((colour_ ? std::string(kCallColour) + head + std::string(kNormalColour) : head) + "\n");

    for (const ReportPhase& phase : ReportPhases(call)) {
      std::string line = "  " + TimeOfDayText(phase.start, info()) + "  ";
      std::string name(PhaseName(phase.phase));
      // Pads names to a common column of 15, so "seizure-ack" gets four spaces; the max keeps a
      // longer name from being cut.
      name.resize(std::max<std::size_t>(name.size(), 15), ' ');
      line += name + DurationText(phase.end - phase.start);
      if (phase.phase == Phase::kDialling) line += "  digits " + call.DialledNumber();
      if (phase.phase == Phase::kAnswer && !call.metering.empty()) {
        // Counted within this entry and not over the call, because a conversation can be listed in
        // several entries. A call without any pulse shows no count here.
        line += "  metering pulses " + std::to_string(CountMetering(call, phase.start, phase.end));
      }
      Put(line + "\n");
    }

    std::string facts;
    // The first fact brings the indentation and each later one the separator, so any of the facts
    // below can be missing.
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
    // Under system 1 the count is stated even when it is 0; under the others it is left out.
    if (info().system == 1) fact("metering pulses " + std::to_string(call.metering.size()));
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
      // Unlike the JSON summary, the report names only the kinds that occurred.
      if (summary.findings[k] == 0) continue;
      findings += (findings.empty() ? "" : ", ") +
                  std::string(FindingKindName(static_cast<FindingKind>(k))) + " " +
                  std::to_string(summary.findings[k]);
    }
    Put(findings.empty() ? std::string("  no anomalies\n")
                         : Warning("  anomalies: " + findings) + "\n");
  }

 private:
  // Counts a pulse by its start, with `until` excluded: from 1000 to 5000, a pulse starting at
  // 1000 counts and one starting at 5000 belongs to the next entry. Adjoining entries thus never
  // count a pulse twice.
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

  bool colour_;
  std::int64_t blocked_at_ = 0;
};

}  // namespace

// Put calls this once 65536 bytes are gathered. No destructor does, so a run has to end with a
// call of Flush() or the last text is lost. The buffer is cleared only after Write returns, so
// text is not dropped if Write throws.
void OutputWriter::Flush() {
  if (buffer_.empty()) return;
  out_.Write(buffer_);
  buffer_.clear();
}

std::unique_ptr<OutputWriter> MakeReportWriter(OutputStream& out, bool colour) {
  return std::make_unique<ReportWriter>(out, colour);
}

std::unique_ptr<OutputWriter> MakeCsvWriter(OutputStream& out) {
  return std::make_unique<CsvWriter>(out);
}

std::unique_ptr<OutputWriter> MakeJsonlWriter(OutputStream& out) {
  return std::make_unique<JsonlWriter>(out);
}

void AppendChangeJson(std::string& out, const InterpretedChange& change, const InputInfo& info) {
  // Each piece carries the quotes around its neighbours: kCode begins with the one that closes the
  // time, kCall with the one that closes the phase. Reordering the pieces means moving those
  // quotes.
  constexpr std::string_view kStart = R"({"type":"change","time":")";
  constexpr std::string_view kCode = R"(","code":)";
  constexpr std::string_view kPhase = R"(,"phase":")";
  constexpr std::string_view kCall = R"(","call":)";
  constexpr std::string_view kNull = "null";
  constexpr std::string_view kChannel = R"(,"channel":)";
  // The pieces after kStart and the closing brace and line feed take 9 + 10 + 9 + 11 + 2 = 41 of
  // the 96 characters. That leaves 55 for the code, the phase name, the call number and the
  // channel. `put` does not check the room, so a new field or a longer phase name needs this sum
  // done again.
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
  // The same rule as in JsonlWriter::Line, which changes do not pass through: channel 0 stands for
  // none, and the field comes last. Change both together.
  if (info.channel != 0) {
    put(kChannel);
    at = std::to_chars(at, line + sizeof line, info.channel).ptr;
  }
  *at++ = '}';
  *at++ = '\n';
  out.append(line, at);
}

// A quote inside a quoted field is doubled, so on, "x" becomes "on, ""x""". An empty field adds
// nothing, and the comma between fields is left to the caller.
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
