// SPDX-License-Identifier: GPL-3.0-or-later
// --format vcd: the changes of one input as a value change dump (diagram/vcd_writer.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "diagram/vcd_writer.h"
#include "sinks/output_writer.h"
#include "sinks/picture_clock.h"

namespace veltrano::analysis {

// --format vcd: the changes of one input as a value change dump; the summary closes it.
class VcdOutputWriter : public OutputWriter {
 public:
  VcdOutputWriter(OutputStream& out, diagram::VcdTimescale timescale)
      : OutputWriter(out), timescale_(timescale) {}

  void OnChange(const InterpretedChange& interpreted) override;
  void OnSummary(const Summary&) override;

  // Changes the dump left out because the next one came within the same unit of its timescale.
  std::int64_t MergedChanges() const { return writer_ ? writer_->MergedChanges() : 0; }
  // MergedChangesWarning of the dump.
  std::optional<std::string> CompletionWarning() const override;

 private:
  diagram::VcdTimescale timescale_;
  std::optional<PictureClock> clock_;
  std::optional<diagram::VcdWriter> writer_;
  std::int64_t last_ = 0;
};

// The warning for a dump that merged changes closer than its unit, or nothing.
std::optional<std::string> MergedChangesWarning(std::int64_t merged,
                                                diagram::VcdTimescale timescale);

}  // namespace veltrano::analysis
