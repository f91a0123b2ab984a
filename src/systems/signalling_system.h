// SPDX-License-Identifier: GPL-3.0-or-later
// One signalling system as one definition: what the monitor shows of it (its title), what the
// analysis writes (its short name), the meaning it gives every LineCode, its rules (in a phase,
// a LineCode leads to a phase), the LineCode of its idle line, the phases it uses and the timing
// limits whose defaults it sets otherwise. Every consumer reads the definition, never the
// system's number. The built-in systems are constant data (systems/r2.h, cl_ocl.h, tcl.h), a
// variant is read from a file (engine/system_variant.h); both are checked by FirstFault.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/line_code.h"
#include "systems/phases.h"

namespace veltrano {

using SignallingType = std::int16_t;  // 1, 2 or 3; a variant loaded in this run: 4 on

// One rule of a system: in phase `from`, LineCode `code` leads to phase `to`. `pairs` shows the
// code's forward and backward a-b pairs ("0-0 1-0"), as the code table does, so that a rule
// reads against the table (and is checked against the code's bits).
// The meanings name the bit patterns and leave the ambiguity to the reader (under R2 code 11 is
// the seizure acknowledgement or the clear-back, under CL/OCL and TCL it is a decadic pulse or
// the answer); the rules resolve it by the phase. A phase and code that no rule names is a
// transition the system does not expect.
struct Transition {
  Phase from;
  LineCode code;
  std::string_view pairs;
  Phase to;
};

struct SignallingSystem {
  SignallingType number;        // 1 to 3; a variant's is the number of the system it varies
  std::string_view name;        // --system's name: "r2", "cl", "tcl", a variant's own
  std::string_view title;       // leading blanks included: "R2_DIGITAL_INTNAT / PABX"
  std::string_view short_name;  // "R2 digital"
  std::array<std::string_view, kCodeCount> meanings;  // indexed by LineCode; empty: none
  std::span<const Transition> transitions;
  LineCode idle_code;  // of the idle line and of the release guard
  std::span<const Phase> phases;
  // The timing limits whose defaults differ under this system, as --limit takes them
  // ("seizure-ack=2000"); what the user sets still wins.
  std::span<const std::string_view> limits;

  constexpr bool HasMeaning(LineCode code) const {
    return !meanings[static_cast<std::size_t>(code)].empty();
  }
  constexpr bool Uses(Phase phase) const {
    return std::find(phases.begin(), phases.end(), phase) != phases.end();
  }
  // Whether the system signals metering pulses during the conversation (the report counts them).
  constexpr bool Meters() const { return Uses(Phase::kMetering); }
};

// What is wrong with a definition, and where: the rule (its index) or nothing for the system.
struct SystemFault {
  std::string_view what;  // empty: nothing is wrong
  std::size_t rule = 0;
  bool of_rule = false;
};

// The forward and backward a-b pairs of every LineCode, as a rule shows them.
inline constexpr std::array<BitPairsText, kCodeCount> kPairsTexts = [] {
  std::array<BitPairsText, kCodeCount> texts{};
  for (LineCode code = 0; code < kCodeCount; ++code) {
    texts[static_cast<std::size_t>(code)] = PairsText(code);
  }
  return texts;
}();
constexpr std::string_view PairsOf(LineCode code) {
  const BitPairsText& text = kPairsTexts[static_cast<std::size_t>(code)];
  return {text.data(), text.size()};
}

constexpr bool IsLineCode(LineCode code) { return code >= 0 && code < kCodeCount; }

// The first fault of a definition: the idle code has a meaning and is a phase's code; every
// rule's code has a meaning in the system, its pairs are the code's bits, its phases are the
// system's and no rule before it has the same phase and code (the analysis takes the first).
constexpr SystemFault FirstFault(const SignallingSystem& system) {
  if (!IsLineCode(system.idle_code)) return {"the idle code is not a LineCode (0 to 15)"};
  if (!system.HasMeaning(system.idle_code)) return {"the idle code has no meaning"};
  if (!system.Uses(Phase::kIdle) || !system.Uses(Phase::kUnknown)) {
    return {"the phases leave out idle or unknown"};
  }
  for (std::size_t r = 0; r < system.transitions.size(); ++r) {
    const Transition& rule = system.transitions[r];
    if (!IsLineCode(rule.code)) return {"its code is not a LineCode (0 to 15)", r, true};
    if (!system.HasMeaning(rule.code)) return {"its code has no meaning in the system", r, true};
    if (rule.pairs != PairsOf(rule.code)) return {"its pairs are not its code's bits", r, true};
    if (!system.Uses(rule.from) || !system.Uses(rule.to)) {
      return {"its phase is not one of the system's", r, true};
    }
    for (std::size_t before = 0; before < r; ++before) {
      if (system.transitions[before].from == rule.from &&
          system.transitions[before].code == rule.code) {
        return {"a rule before it has the same phase and code", r, true};
      }
    }
  }
  return {};
}

// The phase that LineCode `code` leads to from `from`; nothing when the system does not expect it.
constexpr const Transition* RuleOf(const SignallingSystem& system, Phase from, LineCode code) {
  for (const Transition& rule : system.transitions) {
    if (rule.from == from && rule.code == code) return &rule;
  }
  return nullptr;
}

}  // namespace veltrano
