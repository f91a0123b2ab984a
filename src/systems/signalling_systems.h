// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of the signalling systems: the three built-in ones (the monitor's menu offers
// them, numbered 1 to 3), and the variants of them that this run has loaded (numbered on from
// 4 in the order they were registered), each found by its number or by its name. What every
// consumer needs of a system it reads from the definition (systems/signalling_system.h) that
// SystemOf gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/line_code.h"
#include "systems/cl_ocl.h"
#include "systems/code_line.h"
#include "systems/r2.h"
#include "systems/signalling_system.h"
#include "systems/tcl.h"

namespace veltrano {

inline constexpr SignallingType kFirstSignallingType = 1;
inline constexpr SignallingType kLastSignallingType = 3;
inline constexpr int kSignallingTypeCount = kLastSignallingType - kFirstSignallingType + 1;

// Whether a menu answer names one of the built-in signalling systems.
constexpr bool IsSignallingType(int answer) {
  return answer >= kFirstSignallingType && answer <= kLastSignallingType;
}

// The built-in systems, in the order of their numbers: one row a system.
inline constexpr std::array<const SignallingSystem*, kSignallingTypeCount> kBuiltInSystems = {
    &systems::kR2System,
    &systems::kClOclSystem,
    &systems::kTclSystem,
};

// The built-in system of a SignallingType (1 to 3).
constexpr const SignallingSystem& BuiltInSystem(SignallingType type) {
  return *kBuiltInSystems[static_cast<std::size_t>(type - kFirstSignallingType)];
}

// A definition that cannot be registered: the text says what is wrong.
class SystemError : public Error {
 public:
  using Error::Error;
};

// A system's definition with the text its views would point into: what a variant file gives.
struct OwnedSystem {
  SignallingType number = 0;  // the system it varies
  std::string name;
  std::string title;
  std::string short_name;
  std::array<std::string, kCodeCount> meanings;
  struct Rule {
    Phase from;
    LineCode code;
    std::string pairs;
    Phase to;
    bool operator==(const Rule&) const = default;
  };
  std::vector<Rule> transitions;
  LineCode idle_code = 0;
  std::vector<Phase> phases;
  std::vector<std::string> limits;  // "NAME=VALUE"
  bool operator==(const OwnedSystem&) const = default;
};

// The system of a SignallingType: a built-in one (1 to 3) or a variant registered in this run.
const SignallingSystem& SystemOf(SignallingType type);

// The type of the system of that name ("r2", "cl", "tcl", or a registered variant's name).
std::optional<SignallingType> SystemNamed(std::string_view name);

// Registers a variant, checked as the built-in systems are (FirstFault); gives its type. A
// variant of the same name registered before is given again when its definition is the same.
// Throws SystemError naming the fault: "rule 3 (seizure, code 8 \"0-0 1-0\"): its pairs are
// not its code's bits".
SignallingType RegisterSystem(OwnedSystem system);

// The code table of a registered variant.
CodeTable VariantCodeTable(SignallingType type);

// The fault of a definition as one line, or nothing when it has none.
std::optional<std::string> FaultText(const SignallingSystem& system);

// The title of a SignallingType, leading blanks included.
inline std::string_view Title(SignallingType type) { return SystemOf(type).title; }

// The title without its leading blanks ("CL, OCL (2bit)").
inline std::string_view TrimmedTitle(SignallingType type) {
  const std::string_view title = Title(type);
  return title.substr(title.find_first_not_of(' '));
}

// The short name ("R2 digital", "CL/OCL", "TCL").
inline std::string_view ShortName(SignallingType type) { return SystemOf(type).short_name; }

// The meaning the system gives the LineCode ("SEIZURE ACK / CLEAR BACK"); empty when it has none.
inline std::string_view Meaning(SignallingType type, LineCode code) {
  return SystemOf(type).meanings[static_cast<std::size_t>(code)];
}

// Whether the system gives the LineCode a meaning.
inline bool HasMeaning(SignallingType type, LineCode code) {
  return SystemOf(type).HasMeaning(code);
}

}  // namespace veltrano
