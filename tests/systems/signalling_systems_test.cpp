// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of the signalling systems and the check every definition passes: the built-in
// ones by number and name, and definitions with one fault each, found and placed.
#include "systems/signalling_systems.h"

#include <gtest/gtest.h>

#include <vector>

namespace veltrano {
namespace {

// Looks each built-in system up by name and by number and expects both ways to meet. The
// comparison of addresses shows that SystemOf hands out the very object BuiltInSystem does, not an
// equal copy.
TEST(SignallingSystems, BuiltInByNumberAndName) {
  const std::pair<const char*, SignallingType> names[] = {{"r2", 1}, {"cl", 2}, {"tcl", 3}};
  for (const auto& [name, type] : names) {
    EXPECT_EQ(SystemNamed(name), type) << name;
    EXPECT_EQ(SystemOf(type).number, type);
    EXPECT_EQ(SystemOf(type).name, name);
    EXPECT_EQ(&SystemOf(type), &BuiltInSystem(type));
  }
  // Names match by exact case, and a number written as text is not a name.
  EXPECT_EQ(SystemNamed("R2"), std::nullopt);
  EXPECT_EQ(SystemNamed("1"), std::nullopt);
  EXPECT_THROW(SystemOf(0), SystemError);
  // Holds only while no registered variant has the number 4; the test that registers one stands
  // later in the file.
  EXPECT_THROW(SystemOf(4), SystemError);
  // Only R2 meters; the report counts metering pulses by that, not by the number.
  EXPECT_TRUE(SystemOf(1).Meters());
  EXPECT_FALSE(SystemOf(2).Meters());
  EXPECT_FALSE(SystemOf(3).Meters());
}

// R2 with its rules replaced by `rules`, and its idle code by `idle`.
SignallingSystem R2With(std::span<const Transition> rules, LineCode idle = 2) {
  SignallingSystem system = systems::kR2System;
  // A view, not a copy: the caller's rules must outlive the returned system.
  system.transitions = rules;
  system.idle_code = idle;
  return system;
}

TEST(SignallingSystems, TheCheckFindsAndPlacesEachFault) {
  using P = Phase;
  struct Case {
    std::vector<Transition> rules;
    LineCode idle;
    std::string fault;
  };
  // Apart from the fault under test a case is sound, since FaultText gives one text. Code 8 is
  // binary 1000, and with forward a inverted its pairs are "0-0 0-0"; "0-0 1-1" belongs to code
  // 11. Code 12 has its right pairs, so only the missing meaning is left to find. Code 16 is
  // reported for its range, though its pairs do not fit either. Rules are counted from 1.
  const Case cases[] = {
      {{{P::kIdle, 10, "0-0 1-0", P::kSeizure}}, 2, ""},
      {{{P::kIdle, 10, "0-0 1-0", P::kSeizure}, {P::kSeizure, 8, "0-0 1-1", P::kSeizureAck}},
       2,
       "rule 2 (seizure, code 8 \"0-0 1-1\" to seizure-ack): its pairs are not its code's bits"},
      {{{P::kSeizure, 12, "0-1 0-0", P::kSeizureAck}},
       2,
       "rule 1 (seizure, code 12 \"0-1 0-0\" to seizure-ack): its code has no meaning in the "
       "system"},
      {{{P::kSeizure, 8, "0-0 0-0", P::kBusy}},
       2,
       "rule 1 (seizure, code 8 \"0-0 0-0\" to busy): its phase is not one of the system's"},
      {{{P::kIdle, 10, "0-0 1-0", P::kSeizure}, {P::kIdle, 10, "0-0 1-0", P::kBlocked}},
       2,
       "rule 2 (idle, code 10 \"0-0 1-0\" to blocked): a rule before it has the same phase and "
       "code"},
      {{{P::kIdle, 10, "0-0 1-0", P::kSeizure}}, 5, "the idle code has no meaning"},
      {{{P::kIdle, 16, "0-0 1-0", P::kSeizure}},
       2,
       "rule 1 (idle, code 16 \"0-0 1-0\" to seizure): its code is not a LineCode (0 to 15)"},
  };
  for (const Case& c : cases) {
    // No fault comes back as nullopt, which value_or turns into the empty text of the first case.
    EXPECT_EQ(FaultText(R2With(c.rules, c.idle)).value_or(""), c.fault);
  }
}

TEST(SignallingSystems, AVariantIsRegisteredCheckedAndNumberedOn) {
  OwnedSystem variant;
  // Not the number it ends up with: registration gives one above the built-in range.
  variant.number = 3;
  variant.name = "tcl-registry-test";
  variant.title = std::string(Title(3));
  variant.short_name = "TCL, tested";
  for (std::size_t c = 0; c < kCodeCount; ++c) {
    variant.meanings[c] = std::string(BuiltInSystem(3).meanings[c]);
  }
  variant.idle_code = 5;
  variant.phases.assign(BuiltInSystem(3).phases.begin(), BuiltInSystem(3).phases.end());
  variant.transitions.push_back({Phase::kIdle, 1, "1-0 0-1", Phase::kSeizure});

  OwnedSystem faulty = variant;
  faulty.name = "tcl-faulty";
  // Code 3 is binary 0011, so its pairs are "1-0 1-1"; this one wrong rule is enough for the whole
  // system to be refused.
  faulty.transitions.push_back({Phase::kSeizure, 3, "1-0 1-0", Phase::kSeizureAck});
  EXPECT_THROW(RegisterSystem(faulty), SystemError);
  OwnedSystem built_in_name = variant;
  built_in_name.name = "tcl";
  EXPECT_THROW(RegisterSystem(built_in_name), SystemError);

  const SignallingType type = RegisterSystem(variant);
  EXPECT_GT(type, kLastSignallingType);
  EXPECT_EQ(SystemNamed("tcl-registry-test"), type);
  EXPECT_EQ(ShortName(type), "TCL, tested");
  EXPECT_EQ(Meaning(type, 1), "SEIZURE");
  ASSERT_EQ(SystemOf(type).transitions.size(), 1u);
  EXPECT_EQ(SystemOf(type).transitions[0].to, Phase::kSeizure);
  // Registering the same definition again gives the number it already has.
  EXPECT_EQ(RegisterSystem(variant), type);
}

}  // namespace
}  // namespace veltrano
