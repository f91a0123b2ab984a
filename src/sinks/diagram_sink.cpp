// SPDX-License-Identifier: GPL-3.0-or-later
// The picture filled from the interpretation.
#include "sinks/diagram_sink.h"

#include "systems/machines.h"
#include "text/quoted_text.h"

namespace veltrano::analysis {
namespace {

// Gathers changes, findings and calls into one collector per drawn input, from which Build makes
// the picture. BeginInput only notes the input; its first change sets the clock, has the selection
// read if it is the first change of all, and decides whether the input is drawn. Later events go
// to the last entry of inputs_, with their times moved to that entry's clock. Build and TooFull
// then ask Holder which input has what was selected.
std::string FindingText(const Finding& finding) {
  return std::string(FindingKindName(finding.kind)) + ": " + finding.text;
}

}  // namespace

// Only the pointer is kept, so `info` must still be alive when the input's first change arrives.
void DiagramSink::BeginInput(const InputInfo& info) {
  info_ = &info;
  fresh_ = true;
}

void DiagramSink::OnChange(const InterpretedChange& interpreted) {
  const Change& change = interpreted.change;
  if (fresh_) {
    fresh_ = false;
    const PictureClock clock(*info_, change.time);
    // Both conditions hold together only at the first change of all, so the selection is read
    // once: success leaves an entry in inputs_, refusal leaves ignored_ set.
    if (inputs_.empty() && !ignored_) {
      selection_ = read_selection_(clock.date(), clock(change.time), why_);
    }
    // A window (or the whole input) is of the first input; a call may be in any.
    ignored_ = !selection_ || (!inputs_.empty() && !selection_->call);
    if (!ignored_) {
      diagram::PictureTitle title;
      title.file = ShownText(info_->name);  // a picture's text is UTF-8, never a control
      title.system = std::string(TrimmedTitle(info_->system));
      title.date = clock.date();
      inputs_.push_back({clock, diagram::PictureCollector(title, *selection_, most_changes_)});
    }
  }
  if (ignored_) return;
  Gathered& input = inputs_.back();
  input.collector.Change(input.clock(change.time), change.code,
                         PhaseName(BandPhase(interpreted.phase)), interpreted.call);
}

void DiagramSink::OnFinding(const Finding& finding) {
  if (inputs_.empty() || ignored_) return;
  inputs_.back().collector.Finding(inputs_.back().clock(finding.time), FindingText(finding));
}

void DiagramSink::OnCall(const Call& call) {
  if (inputs_.empty() || ignored_) return;
  const PictureClock& clock = inputs_.back().clock;
  diagram::CollectedCall collected;
  collected.number = call.number;
  collected.start = clock(call.start);
  collected.end = clock(call.end);
  collected.digits = call.DialledNumber();
  for (const Digit& digit : call.digits) {
    // A digit without pulses has no start or end to draw, and front() and back() are undefined on
    // an empty container.
    if (digit.pulses.empty()) continue;
    collected.trains.push_back({clock(digit.pulses.front().start), clock(digit.pulses.back().end),
                                std::string(1, digit.value)});
  }
  for (const Pulse& pulse : call.metering) {
    collected.metering.push_back({clock(pulse.start), clock(pulse.end)});
  }
  inputs_.back().collector.Call(std::move(collected));
}

const DiagramSink::Gathered* DiagramSink::Holder() const {
  if (inputs_.empty() || !selection_) return nullptr;
  if (!selection_->call) return &inputs_.front();
  // Call numbers are looked up in input order, so if two inputs have the number, the earlier one
  // is drawn.
  for (const Gathered& input : inputs_) {
    if (input.collector.HasCall(*selection_->call)) return &input;
  }
  return nullptr;
}

std::optional<diagram::Picture> DiagramSink::Build() const {
  const Gathered* holder = Holder();
  return holder ? holder->collector.Build(*selection_) : std::nullopt;
}

std::optional<diagram::Overfull> DiagramSink::TooFull() const {
  const Gathered* holder = Holder();
  return holder ? holder->collector.TooFull() : std::nullopt;
}

}  // namespace veltrano::analysis
