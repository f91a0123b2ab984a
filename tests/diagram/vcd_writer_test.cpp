// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagram/vcd_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "diagram/designed_calls.h"
#include "diagram/tools.h"
#include "version.h"

namespace veltrano::diagram {
namespace {

using testing::kMs;
using testing::kS;

// Checks the VCD text that VcdWriter produces, first against literal expected text and then by
// letting sigrok-cli and the GTKWave converters read it. Dump is the common path: status events go
// through one writer and come back as a string, with the count of merged changes on request. For
// the designed calls, EventsOf turns a picture into noisy status bytes, while ExpectedTransitions
// derives the wire levels from the same picture, to be compared with what TransitionsOfCsv parsed
// from the tool's output. The tests that need outside tools skip themselves when these are
// missing.
const std::chrono::year_month_day kDate{std::chrono::year{2026} / 12 / 23};

struct Event {
  Micros time;
  std::uint8_t status;
};

// The events of a designed picture as a port would have shown them: the code in the upper four
// bits, noise in the lower four, and now and then an event where only the noise changed.
std::vector<Event> EventsOf(const Picture& picture) {
  std::vector<Event> events = {
      {picture.from, static_cast<std::uint8_t>(picture.initial_code << 4)}};
  int noise = 0;
  for (const LaneChange& change : picture.changes) {
    // The shift binds tighter than the mask and the mask tighter than the or, so this is (code <<
    // 4) | (noise & 0x0F). Code 10 as the first change gives 0xA1.
    const auto status = static_cast<std::uint8_t>(change.code << 4 | (++noise & 0x0F));
    events.push_back({change.time, status});
    // After every third change comes an event 1 µs later with the same code: code 11 as the third
    // change gives 0xB3, then 0xB6. The writer must not take it for a change of the line.
    if (noise % 3 == 0)
      events.push_back({change.time + 1, static_cast<std::uint8_t>(status ^ 0x05)});
  }
  return events;
}

// The text and the merged count are read after Finish, because the closing time is part of what
// the tests compare.
std::string Dump(const std::vector<Event>& events, Micros end, VcdTimescale timescale,
                 std::int64_t* merged = nullptr) {
  std::string out;
  VcdWriter writer(out, timescale, {kDate, "designed.trace, R2 digital"});
  for (const Event& event : events) writer.Event(event.time, event.status);
  writer.Finish(end);
  if (merged) *merged = writer.MergedChanges();
  return out;
}

TEST(VcdWriterTest, OneModuleOfFourWiresInitialValuesAtZeroOneBlockPerChangeAndAClosingTime) {
  // Times count from midnight of kDate: 53926 s and 123456 µs have to come out as 14:58:46.123456
  // in the header.
  const Micros start = (14 * 3600 + 58 * 60 + 46) * kS + 123456;
  const std::vector<Event> events = {
      {start, 0x20},                // code 2: fa 1, fb 0, ba 1, bb 0
      {start + 3 * kMs, 0xA0},      // code 10: forward a drops
      {start + 3 * kMs + 9, 0xA7},  // the lower bits only
      {start + 5 * kMs, 0xB0},      // code 11: backward b rises
      {start + 9 * kMs, 0x30},      // code 3
  };
  // The event 9 µs after the forward a drop leaves no block, since its upper four bits are
  // unchanged. The end coincides with the last change at #9, so the closing time moves one unit
  // on, to #10.
  EXPECT_EQ(Dump(events, start + 9 * kMs, kDefaultVcdTimescale),
            "$date 2026-12-23 14:58:46.123456 $end\n"
            "$version veltrano-analyze " +
                std::string(kVersion) +
                " $end\n"
                "$comment time 0 is the first event, at 2026-12-23 14:58:46.123456 local time; "
                "designed.trace, R2 digital $end\n"
                "$timescale 1ms $end\n"
                "$scope module line $end\n"
                "$var wire 1 ! fa $end\n"
                "$var wire 1 \" fb $end\n"
                "$var wire 1 # ba $end\n"
                "$var wire 1 $ bb $end\n"
                "$upscope $end\n"
                "$enddefinitions $end\n"
                "#0\n1!\n0\"\n1#\n0$\n"
                "#3\n0!\n"
                "#5\n1$\n"
                "#9\n1!\n"
                "#10\n");
}

TEST(VcdWriterTest, TimescalesTheClosingTimeAndChangesCloserThanAUnit) {
  EXPECT_EQ(ParseVcdTimescale("1us")->micros, 1);
  EXPECT_EQ(ParseVcdTimescale("10us")->micros, 10);
  EXPECT_EQ(ParseVcdTimescale("100us")->micros, 100);
  EXPECT_EQ(ParseVcdTimescale("1ms")->micros, 1000);
  // Unit names are matched strictly: a space, capitals, or a multiple such as 10ms is refused, not
  // rounded to a timescale that exists.
  for (const char* bad : {"", "1s", "1 ms", "1MS", "10ms", "1ns"}) {
    EXPECT_FALSE(ParseVcdTimescale(bad)) << bad;
  }

  // The end of the input past the last change closes there; ends before keep one unit.
  const std::vector<Event> events = {{0, 0x20}, {2500, 0xA0}};
  // A time is rounded to the nearest unit, not cut: 2500 µs is written as #3 at 1 ms, and as #25
  // at 100 µs.
  EXPECT_TRUE(Dump(events, 7 * kMs, kDefaultVcdTimescale).ends_with("#3\n0!\n#7\n"));
  EXPECT_TRUE(Dump(events, 2500, *ParseVcdTimescale("100us")).ends_with("#25\n0!\n#26\n"));
  EXPECT_TRUE(Dump({{0, 0x20}}, 0, kDefaultVcdTimescale).ends_with("1!\n0\"\n1#\n0$\n#1\n"));
  // Without an event there is no time 0 to refer to, so not even a header is written.
  EXPECT_EQ(Dump({}, 0, kDefaultVcdTimescale), "");

  // A 300 µs glitch at 1 ms: the dump keeps the state after it and counts what it left out.
  std::int64_t merged = 0;
  // The drop at 10 ms and the return at 10.3 ms both fall in unit 10. The state after them equals
  // the one before, so no #10 block appears and the next one is #20.
  const std::string coarse =
      Dump({{0, 0x20}, {10 * kMs, 0xA0}, {10 * kMs + 300, 0x20}, {20 * kMs, 0xA0}}, 20 * kMs,
           kDefaultVcdTimescale, &merged);
  EXPECT_EQ(merged, 1);
  EXPECT_TRUE(coarse.ends_with("1#\n0$\n#20\n0!\n#21\n")) << coarse;
  // At 100 µs the same two changes have units of their own, 100 and 103, so nothing is merged.
  const std::string fine =
      Dump({{0, 0x20}, {10 * kMs, 0xA0}, {10 * kMs + 300, 0x20}, {20 * kMs, 0xA0}}, 20 * kMs,
           *ParseVcdTimescale("100us"), &merged);
  EXPECT_EQ(merged, 0);
  EXPECT_TRUE(fine.ends_with("#100\n0!\n#103\n1!\n#200\n0!\n#201\n")) << fine;
}

// The transitions a sigrok-cli CSV shows: one row per sample of the timescale, four columns.
struct Transition {
  std::int64_t unit;
  std::string levels;  // "fa,fb,ba,bb"
  // Lets EXPECT_EQ compare whole vectors of transitions; GoogleTest finds PrintTo by argument
  // lookup and shows unit and levels when they differ.
  bool operator==(const Transition&) const = default;
  friend void PrintTo(const Transition& t, std::ostream* out) { *out << t.unit << ':' << t.levels; }
};
// The CSV carries no times here, so the number of a sample row serves as its unit. Rows with
// unchanged levels are folded into the transition before them.
std::vector<Transition> TransitionsOfCsv(const std::string& csv, std::int64_t* samples) {
  std::vector<Transition> transitions;
  std::istringstream lines(csv);
  std::string line;
  std::int64_t row = 0;
  while (std::getline(lines, line)) {
    // Sample rows start with a 0 or 1, so these tests drop only comments and headings. They must
    // be skipped before row is advanced, or the units of what follows would shift.
    if (line.empty() || line[0] == ';' || line.rfind("META", 0) == 0 || line[0] == 'l') continue;
    if (transitions.empty() || transitions.back().levels != line)
      transitions.push_back({row, line});
    ++row;
  }
  *samples = row;
  return transitions;
}
std::vector<Transition> ExpectedTransitions(const Picture& picture, Micros unit) {
  auto levels = [](LineCode code) {
    std::string text;
    for (const LaneBit& bit : kLaneBits) {
      if (!text.empty()) text += ',';
      text += static_cast<char>('0' + LaneLevel(code, bit.lane));
    }
    return text;
  };
  std::vector<Transition> transitions = {{0, levels(picture.initial_code)}};
  for (const LaneChange& change : picture.changes) {
    // This division cuts where the writer rounds, so the two agree only if the picture's changes
    // lie on whole units: 2500 µs at 1 ms would be 2 here but 3 in the dump.
    transitions.push_back({(change.time - picture.from) / unit, levels(change.code)});
  }
  return transitions;
}

TEST(VcdWriterTest, SigrokReadsTheDesignedCallsBackToTheSameTransitionsAndGtkwaveConvertsThem) {
  if (!testing::HaveTool("sigrok-cli")) GTEST_SKIP() << "sigrok-cli missing";
  testing::ScratchFolder folder;
  const struct {
    Picture picture;
    VcdTimescale timescale;
  } cases[] = {
      {testing::DesignedR2Call(), kDefaultVcdTimescale},
      {testing::DesignedDecadicCall(), *ParseVcdTimescale("100us")},
  };
  for (const auto& c : cases) {
    const auto vcd = folder / "line.vcd";
    // Starts at -1 so that the 0 checked below has to come from the writer.
    std::int64_t merged = -1;
    testing::WriteWhole(vcd, Dump(EventsOf(c.picture), c.picture.to, c.timescale, &merged));
    EXPECT_EQ(merged, 0);
    const testing::ToolRun run =
        testing::RunTool(folder, "sigrok-cli -I vcd -i '" + vcd.string() + "' -O csv");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("fa, fb, ba, bb"), std::string::npos) << run.out.substr(0, 300);
    std::int64_t samples = 0;
    EXPECT_EQ(TransitionsOfCsv(run.out, &samples),
              ExpectedTransitions(c.picture, c.timescale.micros));
    // There is one row per unit up to the closing time, so a dump closing at #100 gives rows 0 to
    // 99. Without that closing time the length of the last state would be unknown to the reader.
    EXPECT_EQ(samples,
              (c.picture.to - c.picture.from) / c.timescale.micros);  // the last state kept

    // Checked inside the loop and not as a skip, because the sigrok-cli comparison is worth having
    // without GTKWave.
    if (testing::HaveTool("vcd2fst")) {
      const testing::ToolRun fst = testing::RunTool(
          folder, "vcd2fst '" + vcd.string() + "' '" + (folder / "line.fst").string() + "'");
      EXPECT_EQ(fst.status, 0) << fst.err;
      EXPECT_GT(testing::ReadWhole(folder / "line.fst").size(), 0u);
    }
  }
}

// GTKWave's own tools read the dump: through vcd2fst and back with fst2vcd, each wire has its
// initial value once at #0, and the changes follow as written.
TEST(VcdWriterTest, GtkwaveReadsEachInitialValueOnceAtZero) {
  if (!testing::HaveTool("vcd2fst") || !testing::HaveTool("fst2vcd")) {
    GTEST_SKIP() << "vcd2fst or fst2vcd (gtkwave) missing";
  }
  testing::ScratchFolder folder;
  const auto vcd = folder / "line.vcd";
  const auto fst = folder / "line.fst";
  testing::WriteWhole(
      vcd, Dump({{0, 0x20}, {3 * kMs, 0xA0}, {5 * kMs, 0xB0}}, 5 * kMs, kDefaultVcdTimescale));
  ASSERT_EQ(
      testing::RunTool(folder, "vcd2fst '" + vcd.string() + "' '" + fst.string() + "'").status, 0);
  const testing::ToolRun back = testing::RunTool(folder, "fst2vcd '" + fst.string() + "'");
  ASSERT_EQ(back.status, 0) << back.err;
  // The newlines on both sides make this match a whole line, so #3 is not found inside a longer
  // time such as #30.
  const auto zero = back.out.find("\n#0\n");
  const auto three = back.out.find("\n#3\n");
  ASSERT_NE(zero, std::string::npos) << back.out;
  ASSERT_NE(three, std::string::npos) << back.out;
  const std::string initial = back.out.substr(zero, three - zero);
  for (const char* value : {"1!", "0\"", "1#", "0$"}) {
    const auto first = initial.find(std::string("\n") + value + "\n");
    EXPECT_NE(first, std::string::npos) << value << " in " << initial;
    // If the first search failed, first is npos and npos + 1 wraps to 0. The search then runs
    // again from the start and finds nothing, so only the check above reports the missing value.
    EXPECT_EQ(initial.find(std::string("\n") + value + "\n", first + 1), std::string::npos)
        << value << " twice in " << initial;
  }
  EXPECT_NE(back.out.find("\n#3\n0!\n#5\n1$\n"), std::string::npos) << back.out;
}

}  // namespace
}  // namespace veltrano::diagram
