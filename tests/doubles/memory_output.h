// SPDX-License-Identifier: GPL-3.0-or-later
// The standard output double: every byte gathered in memory.
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal/standard_output.h"

namespace veltrano {

// Test double: gathers every byte.
class MemoryOutput : public StandardOutput {
 public:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace veltrano
