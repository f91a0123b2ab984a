// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/vcd_output.h"

#include "systems/machines.h"

namespace veltrano::analysis {

// The clock and the dump are created at the first change, since both need that change's time and
// the current input's info. The clock must come first: the dump's start takes its date from it.
void VcdOutputWriter::OnChange(const InterpretedChange& interpreted) {
  const Change& change = interpreted.change;
  if (!writer_) {
    clock_.emplace(info(), change.time);
    writer_.emplace(
        Text(), timescale_,
        diagram::VcdStart{clock_->date(), diagram::VcdCommentText(info().name) + ", " +
                                              std::string(TrimmedTitle(info().system))});
  }
  writer_->Change((*clock_)(change.time), change.code);
  last_ = change.time;
  // Adds no text, but lets the base class flush once the gathered text has reached its limit.
  Put({});
}

void VcdOutputWriter::OnSummary(const Summary&) {
  // An input without changes never created a writer, so there is nothing to close. Otherwise the
  // dump ends at the time of the last change.
  if (writer_) writer_->Finish((*clock_)(last_));
}

std::optional<std::string> VcdOutputWriter::CompletionWarning() const {
  return MergedChangesWarning(MergedChanges(), timescale_);
}

std::optional<std::string> MergedChangesWarning(std::int64_t merged,
                                                diagram::VcdTimescale timescale) {
  if (merged == 0) return std::nullopt;
  std::string text = "warning: " + std::to_string(merged) + (merged == 1 ? " change" : " changes") +
                     " closer than " + std::string(timescale.name) +
                     " to the next one left out of the dump";
  // Finer units are suggested only if the chosen one is coarser than the table's first entry.
  if (timescale.micros > diagram::kVcdTimescales.front().micros) {
    text += "; use a finer --timescale";
  }
  return text;
}

}  // namespace veltrano::analysis
