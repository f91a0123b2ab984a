// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the tables of the sigrok protocol decoder (contrib/sigrok/veltrano/) as a Python
// module, from the very tables the analysis runs on: the built-in signalling systems' definitions
// (their titles, meanings, transitions and idle codes), the bit pairs of every LineCode, the
// phases, the timing limits and the finding kinds. The build runs it; the decoder's rules are never
// a second copy written by hand. The shipped variants of the systems (data/systems) are given
// after the file: their tables are keyed by their names, the built-in systems' by their numbers.
//
//   write_decoder_tables FILE.py [VARIANT.json...]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/call_analysis.h"
#include "engine/limits.h"
#include "engine/system_variant.h"
#include "platform/files/line_input.h"
#include "platform/files/whole_file.h"
#include "systems/code_table.h"
#include "systems/signalling_system.h"
#include "systems/signalling_systems.h"

namespace {

using namespace veltrano;
using namespace veltrano::analysis;

// A Python string literal of ASCII text.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

std::string PhaseList(bool (*member)(Phase)) {
  std::string list = "(";
  for (int p = 0; p < kPhaseCount; ++p) {
    if (member(static_cast<Phase>(p))) list += Quoted(PhaseName(static_cast<Phase>(p))) + ", ";
  }
  return list + ")";
}

// A system as the tables key it: a built-in one by its number, a variant by its quoted name.
struct Keyed {
  std::string key;
  SignallingType type;
  const SignallingSystem& system;
};

std::string Tables(const std::vector<SignallingType>& variants) {
  std::vector<Keyed> keyed;
  for (const SignallingSystem* system : kBuiltInSystems) {
    keyed.push_back({std::to_string(system->number), system->number, *system});
  }
  for (const SignallingType type : variants) {
    keyed.push_back({Quoted(SystemOf(type).name), type, SystemOf(type)});
  }
  std::string py =
      "# SPDX-License-Identifier: GPL-3.0-or-later\n"
      "# Written by the build (write_decoder_tables) from the tables of veltrano's analysis.\n"
      "# Do not edit: change those tables and build again.\n\n";
  py += "SYSTEMS = (";
  for (const SignallingSystem* system : kBuiltInSystems)
    py += std::to_string(system->number) + ", ";
  py +=
      ")\n# The shipped variants, keyed by their names beside the systems' numbers.\nVARIANTS = (";
  for (const SignallingType type : variants) py += Quoted(SystemOf(type).name) + ", ";
  py += ")\n";
  py += "TITLES = {\n";
  for (const Keyed& k : keyed) {
    py += "    " + k.key + ": " + Quoted(k.system.title) + ",\n";
  }
  py += "}\nSHORT_NAMES = {\n";
  for (const Keyed& k : keyed) {
    py += "    " + k.key + ": " + Quoted(k.system.short_name) + ",\n";
  }
  py +=
      "}\n# The meaning of each LineCode under each system ('' where it has none).\nMEANINGS = {\n";
  for (const Keyed& k : keyed) {
    py += "    " + k.key + ": (\n";
    for (const std::string_view meaning : k.system.meanings)
      py += "        " + Quoted(meaning) + ",\n";
    py += "    ),\n";
  }
  py += "}\n# The code-table lines, as the monitor shows them.\nCODE_TABLES = {\n";
  for (const Keyed& k : keyed) {
    py += "    " + k.key + ": (\n";
    for (const std::string_view line : LoadCodeTable(k.type)) {
      py += "        " + Quoted(line) + ",\n";
    }
    py += "    ),\n";
  }
  py += "}\n# The forward and backward a-b pairs of each LineCode.\nPAIRS = (\n";
  for (LineCode c = 0; c < kCodeCount; ++c) {
    const BitPairsText pairs = PairsText(c);
    py += "    " + Quoted(std::string_view(pairs.data(), pairs.size())) + ",\n";
  }
  py += ")\nPHASES = (\n";
  for (int p = 0; p < kPhaseCount; ++p)
    py += "    " + Quoted(PhaseName(static_cast<Phase>(p))) + ",\n";
  py += ")\nIDLE_CODES = {";
  for (const Keyed& k : keyed) {
    py += k.key + ": " + std::to_string(k.system.idle_code) + ", ";
  }
  py += "}\n# (phase, LineCode) -> the phase it leads to, for each system.\nTRANSITIONS = {\n";
  for (const Keyed& k : keyed) {
    py += "    " + k.key + ": {\n";
    for (const Transition& rule : k.system.transitions) {
      py += "        (" + Quoted(PhaseName(rule.from)) + ", " + std::to_string(rule.code) +
            "): " + Quoted(PhaseName(rule.to)) + ",\n";
    }
    py += "    },\n";
  }
  py += "}\nCLEAR_BY_A = " + PhaseList([](Phase p) { return IsClearByA(p); }) + "\n";
  py += "CLEAR_BY_B = " + PhaseList([](Phase p) { return IsClearByB(p); }) + "\n";
  py += "DIALLING = " + PhaseList([](Phase p) { return IsDialling(p); }) + "\n";
  py += "PULSES_OF_DIGIT_ZERO = " + std::to_string(kPulsesOfDigitZero) + "\n";
  py += "NO_DIGIT = " + Quoted(std::string_view(&kNoDigit, 1)) + "\n";
  py += "CLEARED_BY_A = " + Quoted(std::string_view(&kClearedByA, 1)) + "\n";
  py += "CLEARED_BY_B = " + Quoted(std::string_view(&kClearedByB, 1)) + "\n";
  py += "# The timing limits' defaults, in microseconds, by their --limit names.\nLIMITS_US = {\n";
  for (const LimitInfo& info : LimitTable()) {
    py += "    " + Quoted(info.name) + ": " + std::to_string(info.default_us) + ",\n";
  }
  py += "}\n# The defaults a system sets otherwise, in microseconds, by the limits' names.\n";
  py += "SYSTEM_LIMITS_US = {\n";
  for (const Keyed& k : keyed) {
    if (k.system.limits.empty()) continue;
    const Limits under = Limits().UnderSystem(k.system.limits);
    py += "    " + k.key + ": {";
    for (const LimitInfo& info : LimitTable()) {
      if (under[info.limit] != info.default_us) {
        py += Quoted(info.name) + ": " + std::to_string(under[info.limit]) + ", ";
      }
    }
    py += "},\n";
  }
  py += "}\n# What each limit bounds.\nLIMIT_MEANINGS = {\n";
  for (const LimitInfo& info : LimitTable()) {
    py += "    " + Quoted(info.name) + ": " + Quoted(info.meaning) + ",\n";
  }
  py += "}\n# The limits that may be off, and the value that sets them off.\nLIMITS_MAY_BE_OFF = (";
  for (const LimitInfo& info : LimitTable()) {
    if (info.may_be_off) py += Quoted(info.name) + ", ";
  }
  py += ")\nLIMIT_OFF = " + std::to_string(kLimitOff) + "\n";
  py += "# What a wait whose limit has passed is, by the limit's name.\nOVERDUE = {\n";
  for (const OverdueWait& overdue : kOverdueWaits) {
    py += "    " + Quoted(LimitTable()[static_cast<int>(overdue.limit)].name) + ": " +
          Quoted(overdue.what) + ",\n";
  }
  py += "}\nFINDING_KINDS = (\n";
  for (int k = 0; k < kFindingKindCount; ++k) {
    py += "    " + Quoted(FindingKindName(static_cast<FindingKind>(k))) + ",\n";
  }
  py += ")\n";
  return py;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: write_decoder_tables FILE.py [VARIANT.json...]\n";
    return 2;
  }
  std::vector<SignallingType> variants;
  try {
    for (int a = 2; a < argc; ++a) {
      const std::optional<std::string> text = ReadWholeFile(argv[a]);
      if (!text) throw LineInputError(std::string(argv[a]) + ": no such file");
      variants.push_back(LoadVariant(argv[a], *text));
    }
  } catch (const std::runtime_error& error) {  // a variant unreadable or refused
    std::cerr << "write_decoder_tables: " << error.what() << "\n";
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << Tables(variants);
  out.close();
  if (!out) {
    std::cerr << "write_decoder_tables: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
