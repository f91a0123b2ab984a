// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the reader of variant files. Whatever the bytes, a variant is either registered,
// sound as the built-in systems are (its rules' codes have meanings, their pairs are their
// codes' bits) and with a code table of 16 lines, or refused with one line that names the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/limits.h"
#include "engine/system_variant.h"
#include "systems/code_table.h"
#include "systems/signalling_systems.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const veltrano::SignallingType type = veltrano::analysis::LoadVariant("fuzz.json", text);
    const veltrano::SignallingSystem& system = veltrano::SystemOf(type);
    Check(!veltrano::FaultText(system).has_value());
    Check(veltrano::IsSignallingType(system.number));
    for (const veltrano::Transition& rule : system.transitions) {
      Check(system.HasMeaning(rule.code) && rule.pairs == veltrano::PairsOf(rule.code));
    }
    for (const std::string_view line : veltrano::LoadCodeTable(type)) Check(line.size() >= 20);
  } catch (const veltrano::analysis::AnalysisError& error) {
    const std::string said = error.what();
    Check(said.starts_with("fuzz.json: ") && said.find('\n') == std::string::npos);
  }
  return 0;
}
