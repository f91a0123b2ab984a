// SPDX-License-Identifier: GPL-3.0-or-later
// Variants of the signalling systems: the shipped R2 variant whose seizure acknowledgement is
// backward 0-0 reads as a clean call what R2 reads as a fault (and the other way round), a
// variant's limits sit under the user's, --system's values choose their system, and a bad file
// is refused with one line that names it and what is wrong.
#include "engine/system_variant.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/analysis_fixture.h"
#include "engine/system_choice.h"
#include "systems/code_table.h"

namespace veltrano::analysis {
namespace {

using testing::Analyse;
using testing::Course;
using FK = FindingKind;

// ShippedText and the directory walk below both read from this folder, so a variant added there is
// tested without a change here.
const std::filesystem::path kShipped = VELTRANO_SYSTEMS_DIR;

// Reads the raw bytes, white space included. A missing file gives an empty string and no error
// here, so the failure shows up later, when LoadVariant is given that text.
std::string ShippedText(const std::string& name) {
  std::ifstream file(kShipped / (name + ".json"), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Loads on each call. This relies on a repeated load giving the same system, and it lets the tests
// run alone or in any order.
SignallingType Ack00() { return LoadVariant("r2-ack00.json", ShippedText("r2-ack00")); }

// Keeps the findings' order and repeats, so an empty result means a clean analysis and a
// comparison with a list also checks how many there were.
std::vector<FK> Kinds(const testing::KeptAnalysis& kept) {
  std::vector<FK> kinds;
  for (const Finding& finding : kept.findings) kinds.push_back(finding.kind);
  return kinds;
}

// Idle 2, seizure 10, then the acknowledgement: 8 (backward 0-0) on the variant's network, 11
// (backward 1-1) on R2's.
struct AckCase {
  // Also becomes the test's name through the generator below, so names must still differ once
  // their punctuation has turned into underscores.
  const char* name;
  // Pairs of code and milliseconds. Every course must hold the seizure (code 10) for 120 ms,
  // because the test has that time written into it.
  Course course;
  // Exactly one of the two clean flags must be true: the test chooses the clean and the faulty
  // analysis from variant_clean alone.
  bool r2_clean;       // under r2: no finding
  bool variant_clean;  // under r2-ack00
  bool answered;       // under the system that reads it clean
  // Pulses expected in the clean analysis. In the metered case the first code 8 follows the
  // seizure and is the acknowledgement; only the two of 150 ms between the 9s count, which gives
  // 2.
  int metering;
};
// The last row is the mirror of the first: the same course except for 11 in place of 8 after the
// seizure, so the two systems swap verdicts.
const AckCase kAckCases[] = {
    {"answered, cleared back",
     {{2, 3000}, {10, 120}, {8, 5000}, {9, 60000}, {11, 1200}, {3, 450}, {2, 1000}},
     false,
     true,
     true,
     0},
    {"not answered", {{2, 3000}, {10, 120}, {8, 5000}, {3, 450}, {2, 1000}}, false, true, false, 0},
    {"answered, metered, cleared forward",
     {{2, 3000},
      {10, 120},
      {8, 5000},
      {9, 15000},
      {8, 150},
      {9, 15000},
      {8, 150},
      {9, 1000},
      {1, 450},
      {2, 1000}},
     false,
     true,
     true,
     2},
    {"R2's own acknowledgement",
     {{2, 3000}, {10, 120}, {11, 5000}, {9, 60000}, {11, 1200}, {3, 450}, {2, 1000}},
     true,
     false,
     true,
     0},
};

class AckTest : public ::testing::TestWithParam<AckCase> {};

TEST_P(AckTest, EachSystemReadsItsOwnAcknowledgement) {
  const AckCase& c = GetParam();
  const testing::KeptAnalysis r2 = Analyse(1, c.course);
  const testing::KeptAnalysis variant = Analyse(Ack00(), c.course);
  EXPECT_EQ(Kinds(r2).empty(), c.r2_clean);
  EXPECT_EQ(Kinds(variant).empty(), c.variant_clean);
  // The detailed checks run on whichever analysis should be clean; the other one is checked only
  // for how it fails.
  const testing::KeptAnalysis& clean = c.variant_clean ? variant : r2;
  const testing::KeptAnalysis& faulty = c.variant_clean ? r2 : variant;
  // Asserted rather than expected, because the lines below index calls[0].
  ASSERT_EQ(clean.calls.size(), 1u);
  EXPECT_EQ(clean.calls[0].answer.has_value(), c.answered);
  // The limit's clock is in microseconds: 120 ms of code 10 is 120'000. A missing acknowledgement
  // becomes -1 and fails the comparison instead of reading an empty optional.
  EXPECT_EQ(clean.calls[0].seizure_ack.value_or(-1), 120'000);
  EXPECT_EQ(static_cast<int>(clean.calls[0].metering.size()), c.metering);
  EXPECT_EQ(clean.calls[0].phases[1].phase, Phase::kSeizureAck);
  // The other reads the acknowledgement as a transition out of its rules.
  ASSERT_FALSE(faulty.findings.empty());
  // Only the first finding is fixed; the misread acknowledgement may lead to more after it.
  EXPECT_EQ(faulty.findings[0].kind, FK::kUnexpectedTransition);
  // The start comes from the clean analysis, which works because both were fed the same course and
  // share its times. The fault belongs to the moment the seizure's code ends, 120 ms after the
  // call's start.
  EXPECT_EQ(faulty.findings[0].time, clean.calls[0].start + 120'000);
}

INSTANTIATE_TEST_SUITE_P(Variant, AckTest, ::testing::ValuesIn(kAckCases),
                         [](const auto& case_info) {
                           // Test names may hold only letters, digits and underscores, so "R2's
                           // own acknowledgement" becomes "R2_s_own_acknowledgement".
                           std::string name = case_info.param.name;
                           for (char& c : name) {
                             // The cast matters: isalnum is undefined for a negative char.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(Variant, IsItsSystemsDefinitionWithItsChanges) {
  const SignallingSystem& variant = SystemOf(Ack00());
  EXPECT_EQ(variant.name, "r2-ack00");
  EXPECT_EQ(variant.number, 1);
  EXPECT_EQ(variant.title, Title(1));
  EXPECT_EQ(variant.short_name, "R2 digital (r2-ack00)");
  EXPECT_EQ(variant.idle_code, 2);
  EXPECT_TRUE(variant.Meters());
  // The count alone equals R2's; that the rules themselves differ is what AckTest shows.
  EXPECT_EQ(variant.transitions.size(), SystemOf(1).transitions.size());
  for (LineCode code = 0; code < kCodeCount; ++code) {
    EXPECT_EQ(LoadCodeTable(Ack00())[static_cast<std::size_t>(code)],
              LoadCodeTable(1)[static_cast<std::size_t>(code)]);
  }
  // Loaded again, the same variant is the same system; another of its name is refused.
  EXPECT_EQ(Ack00(), Ack00());
  // Finding it by name depends on the load having happened first, which the lines above ensure.
  EXPECT_EQ(SystemNamed("r2-ack00"), Ack00());
  // The clash is over the name inside the text, not the file's name, which differs here.
  EXPECT_THROW(LoadVariant("other.json", R"({"name": "r2-ack00", "varies": "cl"})"), AnalysisError);
}

TEST(Variant, EveryShippedVariantLoadsUnderItsFileName) {
  int shipped = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kShipped)) {
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    // The stem serves both to find the text and as the expected name, so every entry in the folder
    // has to be a .json file named after its variant.
    const SignallingType type = LoadVariant(entry.path().string(), ShippedText(name));
    EXPECT_EQ(SystemOf(type).name, name);
    ++shipped;
  }
  // Without this an empty folder would pass, as the loop would check nothing.
  EXPECT_GE(shipped, 1);
}

// A variant's limits are its defaults; the user's limits still win.
TEST(Variant, ItsLimitsSitUnderTheUsers) {
  // The course below acknowledges after 120 ms: over this variant's 100 ms, under the user's 200
  // ms, and within R2's own limit. So the same course is clean, late or clean again depending only
  // on whose limit applies.
  const SignallingType slow = LoadVariant(
      "slow.json", R"({"name": "r2-quick-ack", "varies": "r2", "limits": ["seizure-ack=100"]})");
  const Course course = {{2, 3000}, {10, 120}, {11, 5000}, {9, 1000}, {1, 450}, {2, 1000}};
  EXPECT_EQ(Kinds(Analyse(1, course)), std::vector<FK>{});
  EXPECT_EQ(Kinds(Analyse(slow, course)), std::vector<FK>{FK::kTiming});
  Limits mine;
  mine.Apply("seizure-ack=200");
  EXPECT_EQ(Kinds(Analyse(slow, course, mine)), std::vector<FK>{});
  // Starts afresh so that the 200 ms set above is gone and only the glitch limit is the user's.
  mine = Limits();
  mine.Apply("glitch=10");  // another limit set leaves the variant's in force
  EXPECT_EQ(Kinds(Analyse(slow, course, mine)), std::vector<FK>{FK::kTiming});
}

// A bad file: one line naming the file and what is wrong.
struct BadFile {
  const char* text;
  // Compared as a prefix, so it may stop before the end of the real message.
  const char* message;  // after "bad.json: "
};
// Some rows guard less obvious cases. 4294967297 is 2^32 + 1, which would wrap to 1, a valid
// system number, if it were cut to 32 bits. Emptying the meaning of code 9 leaves an inherited
// rule pointing at a code without one. The escape character must come back as the visible text
// \x1B. The pairs repeat the code's bits, so a mistyped code is caught: code 8 is "0-0 0-0", not
// "0-0 1-1". The break-min of 200 conflicts with a break-max the file never sets.
const BadFile kBadFiles[] = {
    {R"({"name": "x", "varies": "r2",)", "not JSON: parse error at line 1, column 30"},
    {R"([1, 2])", "the file holds no JSON object"},
    {R"({"name": "x", "varies": 1e999})", "not JSON: number overflow parsing '1e999'"},
    {R"({"name": "x", "varies": 4294967297})",
     "\"varies\": no built-in system is named so (r2, cl, tcl, or 1 to 3)"},
    {R"({"name": "x", "varies": "r3"})",
     "\"varies\": no built-in system is named \"r3\" (r2, cl, tcl, or 1 to 3)"},
    {R"({"name": "x"})", "\"varies\" is missing"},
    {R"({"varies": "r2"})", "\"name\" is missing"},
    {R"({"name": "12", "varies": "r2"})", "\"name\" \"12\" is no name"},
    {R"({"name": "r2", "varies": "r2"})", "\"name\" \"r2\" is the name of the built-in system"},
    {R"({"name": "x", "varies": "r2", "rules": []})", "unknown key \"rules\""},
    {R"({"name": "x", "varies": "r2",
         "add": [{"from": "seizure", "code": 8, "pairs": "0-0 1-1", "to": "seizure-ack"}]})",
     "\"add\" rule 1 (seizure, code 8): its pairs \"0-0 1-1\" are not its code's bits "
     "\"0-0 0-0\""},
    {R"({"name": "x", "varies": "r2",
         "add": [{"from": "seizure", "code": 12, "pairs": "0-1 0-0", "to": "seizure-ack"}]})",
     "\"add\" rule 1 (seizure, code 12): its code has no meaning in the system"},
    {R"({"name": "x", "varies": "r2", "meanings": {"9": ""}})",
     "rule 6 (seizure-ack, code 9 \"0-0 0-1\" to answer): its code has no meaning in the "
     "system"},
    {R"({"name": "x", "varies": "r2", "idle_code": 0})", "the idle code has no meaning"},
    {R"({"name": "x", "varies": "r2", "meanings": {"12": "RING\u001b[2J"}})",
     "\"meanings\" \"RING\\x1B[2J\": a text without control characters"},
    {R"({"name": "x", "varies": "r2", "meanings": {"x": "A"}})",
     "\"meanings\" \"x\": a LineCode is a number 0 to 15"},
    {R"({"name": "x", "varies": "r2",
         "add": [{"from": "seizur", "code": 8, "pairs": "0-0 0-0", "to": "seizure-ack"}]})",
     "\"add\" rule 1: no phase is named \"seizur\""},
    {R"({"name": "x", "varies": "r2",
         "add": [{"from": "seizure", "code": 16, "pairs": "0-0 0-0", "to": "seizure-ack"}]})",
     "\"add\" rule 1: a LineCode is a number 0 to 15"},
    {R"({"name": "x", "varies": "r2",
         "add": [{"from": "seizure", "code": 11, "pairs": "0-0 1-1", "to": "answer"}]})",
     "\"add\" rule 1 (seizure, code 11): the system has a rule for that phase and code"},
    {R"({"name": "x", "varies": "r2",
         "remove": [{"from": "seizure", "code": 9, "pairs": "0-0 0-1"}]})",
     "\"remove\" rule 1 (seizure, code 9): the system has no such rule"},
    {R"({"name": "x", "varies": "r2", "limits": ["nonsense=1"]})",
     "\"limits\": --limit \"nonsense=1\": no limit is named \"nonsense\""},
    {R"({"name": "x", "varies": "r2", "limits": ["break-min=200"]})",
     "\"limits\": --limit: break-min 200 ms is above break-max 100 ms"},
};

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFileTest, IsRefusedWithOneLineNamingTheFile) {
  const BadFile& c = GetParam();
  try {
    // Only AnalysisError is caught, so a JSON library exception that escaped LoadVariant would
    // fail the test.
    LoadVariant("bad.json", c.text);
    FAIL() << "accepted: " << c.text;
  } catch (const AnalysisError& error) {
    const std::string said = error.what();
    EXPECT_EQ(said.rfind(std::string("bad.json: ") + c.message, 0), 0u) << said;
    // Needed separately, since the prefix check above says nothing about the rest of the message.
    EXPECT_EQ(said.find('\n'), std::string::npos) << said;
  }
}

// Without a name generator the cases are numbered by their place in the table, so a row inserted
// in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Variant, BadFileTest, ::testing::ValuesIn(kBadFiles));

// --system's values: the numbers as before, the names, a shipped variant, a file.
TEST(ChooseSystem, NumbersNamesShippedVariantsAndFiles) {
  // Stands in for the disk, keyed by the exact path asked for. The r2-ack00 entry uses the shipped
  // text because loaded systems outlast a test, and a different definition under a loaded name is
  // refused.
  const std::map<std::string, std::string> files = {
      {"/shipped/r2-ack00.json", ShippedText("r2-ack00")},
      {"/shipped/tcl-y.json", R"({"name": "tcl-y", "varies": "tcl"})"},
      {"/shipped/misnamed.json", R"({"name": "other", "varies": "tcl"})"},
      {"mine/cl-x.json", R"({"name": "cl-x", "varies": "cl"})"},
      {"bad.json", R"({"name": "b", "varies": "r3"})"},
  };
  // Every path asked for, found or not, in order.
  std::vector<std::string> read;
  // An empty optional means that there is no such file; an empty string would be a file without
  // content.
  const SystemFileReader reader = [&](const std::string& path) -> std::optional<std::string> {
    read.push_back(path);
    const auto found = files.find(path);
    return found == files.end() ? std::nullopt : std::optional(found->second);
  };
  const auto choose = [&](std::string_view value) {
    return ChooseSystem(value, reader, "/shipped");
  };
  EXPECT_EQ(choose("1"), 1);
  EXPECT_EQ(choose("3"), 3);
  EXPECT_EQ(choose("r2"), 1);
  EXPECT_EQ(choose("cl"), 2);
  EXPECT_EQ(choose("tcl"), 3);
  // Must stay ahead of the first variant: it shows that numbers and built-in names are settled
  // without reading a file.
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(SystemOf(choose("r2-ack00")).name, "r2-ack00");
  EXPECT_EQ(SystemOf(choose("tcl-y")).number, 3);
  // A bare name is looked up as the shipped folder, the name and ".json".
  EXPECT_EQ(read.back(), "/shipped/tcl-y.json");
  // A value that is itself a path is read as given, not under /shipped.
  const SignallingType mine = choose("mine/cl-x.json");
  EXPECT_EQ(SystemOf(mine).name, "cl-x");
  EXPECT_EQ(SystemOf(mine).number, 2);
  EXPECT_EQ(choose("cl-x"), mine);  // loaded, it is known by its name

  // The messages are prefixes again. "r3" is taken for a name and "none.json" for a file, so their
  // refusals differ. "misnamed" is found, but it is refused because the name inside it is "other".
  const std::pair<const char*, const char*> refused[] = {
      {"0", "--system 0: the systems are numbered 1 to 3"},
      {"4", "--system 4: the systems are numbered 1 to 3"},
      {"r3",
       "--system r3: no system is named so (r2, cl, tcl, a variant in /shipped, or a "
       "variant FILE)"},
      {"none.json", "--system none.json: no such file"},
      {"bad.json", "--system: bad.json: \"varies\": no built-in system is named \"r3\""},
      {"misnamed", "--system: /shipped/misnamed.json: the variant names itself other"},
  };
  for (const auto& [value, message] : refused) {
    try {
      choose(value);
      // Unlike FAIL, this does not leave the test, so the remaining values are still tried.
      ADD_FAILURE() << value << " accepted";
    } catch (const SettingError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace veltrano::analysis
