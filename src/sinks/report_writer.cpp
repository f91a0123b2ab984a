// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/report_writer.h"

#include <algorithm>
#include <vector>

#include "platform/files/line_input.h"
#include "sinks/time_text.h"
#include "systems/signalling_systems.h"

namespace veltrano::analysis {
namespace {

// SGR sequences of the report on a terminal.
constexpr std::string_view kWarningColour = "\x1b[1;33m";
constexpr std::string_view kCallColour = "\x1b[1m";
constexpr std::string_view kNormalColour = "\x1b[0m";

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

std::unique_ptr<OutputWriter> MakeReportWriter(OutputStream& out, bool colour, bool findings_only) {
  return std::make_unique<ReportWriter>(out, colour, findings_only);
}

}  // namespace veltrano::analysis
