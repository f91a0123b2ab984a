// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/output_writer.h"

namespace veltrano::analysis {

// Hands gathered text to the stream, clearing it only after Write returns.
void OutputWriter::Flush() {
  if (buffer_.empty()) return;
  out_.Write(buffer_);
  buffer_.clear();
}

}  // namespace veltrano::analysis
