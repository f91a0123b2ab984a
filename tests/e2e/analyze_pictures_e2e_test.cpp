// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-analyze's pictures and dumps from the command line: --diagram to SVG, PNG and PDF
// (a call, a window, a size), --format vcd with --timescale, the warning for changes the dump
// merges, and every refusal of these options: one line on standard error, exit status 2, and
// no file, whole or half-written, left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "diagram/tools.h"

namespace veltrano::e2e {
namespace {

namespace fs = std::filesystem;
using diagram::testing::HaveTool;
using diagram::testing::ReadWhole;
using diagram::testing::RunTool;
using diagram::testing::ScratchFolder;
using diagram::testing::ToolRun;
using diagram::testing::WriteWhole;

// Two CL/OCL calls: the first dials 21 and is answered, the second is busy.
constexpr std::string_view kTwoCalls =
    "10:00:00.00 50\n"
    "10:00:01.00 10\n10:00:01.10 30\n"
    "10:00:01.60 B0\n10:00:01.66 30\n10:00:01.70 B0\n10:00:01.76 30\n"
    "10:00:02.46 B0\n10:00:02.52 30\n"
    "10:00:03.20 20\n10:00:08.20 00\n10:00:09.00 40\n10:00:09.50 50\n"
    "10:00:20.00 10\n10:00:20.10 30\n10:00:20.80 00\n10:00:21.50 40\n10:00:22.00 50\n";

// A state of 300 µs: closer to the next change than one unit of the default timescale.
constexpr std::string_view kShortState =
    "10:00:00.000000 50\n10:00:01.000000 10\n10:00:01.100000 30\n10:00:01.100300 70\n"
    "10:00:01.200000 30\n10:00:02.000000 70\n10:00:02.500000 50\n";

constexpr std::string_view kInput = "line.trace";

struct PngSize {
  unsigned width = 0, height = 0;
};
PngSize SizeOfPng(const std::string& png) {
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0 || png.compare(12, 4, "IHDR") != 0)
    return {};
  auto word = [&png](std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

// The names in the folder beside the input and the tools' own files.
std::set<std::string> LeftBehind(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != kInput && name != "tool.out" && name != "tool.err") names.insert(name);
  }
  return names;
}

class AnalyzePicturesE2eTest : public testing::Test {
 protected:
  // The program on the input with these arguments (run in the scratch folder), system 2.
  ToolRun Analyse(std::string_view input, const std::string& arguments) {
    WriteWhole(folder_ / std::string(kInput), std::string(input));
    return RunTool(folder_, "cd '" + Folder().string() + "' && " +
                                std::string(VELTRANO_ANALYZE_BINARY) + " --system 2 " + arguments +
                                " " + std::string(kInput));
  }
  fs::path Folder() const { return (folder_ / std::string(kInput)).parent_path(); }
  std::string Read(const std::string& name) const { return ReadWhole(Folder() / name); }

  ScratchFolder folder_;
};

struct Made {
  std::string arguments;
  std::string file;                               // what the run makes
  std::function<void(const std::string&)> check;  // on the file's bytes
};

void ExpectSvg(const std::string& svg) { EXPECT_NE(svg.find("<svg"), std::string::npos); }

TEST_F(AnalyzePicturesE2eTest, DiagramsAndDumpsAreWrittenAsAsked) {
  const std::vector<Made> cases = {
      {"--diagram line.svg", "line.svg", ExpectSvg},
      {"--diagram line.png --size 900x420", "line.png",
       [](const std::string& png) {
         EXPECT_EQ(SizeOfPng(png).width, 900u);
         EXPECT_EQ(SizeOfPng(png).height, 420u);
       }},
      {"--diagram line.png", "line.png",
       [](const std::string& png) { EXPECT_GT(SizeOfPng(png).width, 0u); }},
      {"--diagram call.pdf --call 2", "call.pdf",
       [](const std::string& pdf) { EXPECT_TRUE(pdf.starts_with("%PDF-")); }},
      {"--diagram dial.svg --from 10:00:01.5 --to 10:00:03", "dial.svg", ExpectSvg},
      {"--diagram late.svg --from 10:00:15", "late.svg", ExpectSvg},
      {"--format vcd --timescale 10us -o line.vcd", "line.vcd",
       [](const std::string& vcd) {
         EXPECT_NE(vcd.find("$timescale 10us $end"), std::string::npos);
         EXPECT_NE(vcd.find("\n#2200000\n"), std::string::npos) << vcd;  // the last change
         EXPECT_TRUE(vcd.ends_with("\n#2200001\n")) << vcd;              // one unit after
       }},
      {"--format vcd -o line.vcd", "line.vcd",
       [](const std::string& vcd) {
         EXPECT_NE(vcd.find("$timescale 1ms $end"), std::string::npos);
         EXPECT_NE(vcd.find("\n#22000\n"), std::string::npos) << vcd;
         EXPECT_TRUE(vcd.ends_with("\n#22001\n")) << vcd;
       }},
  };
  for (const Made& made : cases) {
    SCOPED_TRACE(made.arguments);
    // The report goes to a file of its own beside the diagram.
    const bool dump = made.arguments.find("-o ") != std::string::npos;
    const ToolRun run = Analyse(kTwoCalls, made.arguments + (dump ? "" : " -o report.txt"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    made.check(Read(made.file));
    fs::remove(Folder() / made.file);
    fs::remove(Folder() / "report.txt");
  }
}

TEST_F(AnalyzePicturesE2eTest, ARealRendererReadsTheSvg) {
  if (!HaveTool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) missing";
  ASSERT_EQ(Analyse(kTwoCalls, "--diagram call.svg --call 1 --size 1000x480 -o report.txt").status,
            0);
  const ToolRun rendered = RunTool(folder_, "rsvg-convert -o '" + (Folder() / "call.png").string() +
                                                "' '" + (Folder() / "call.svg").string() + "'");
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_EQ(rendered.err, "");
  EXPECT_EQ(SizeOfPng(Read("call.png")).width, 1000u);
  EXPECT_EQ(SizeOfPng(Read("call.png")).height, 480u);
}

TEST_F(AnalyzePicturesE2eTest, ChangesMergedByTheTimescaleAreCountedOnStandardError) {
  const ToolRun coarse = Analyse(kShortState, "--format vcd -o coarse.vcd");
  EXPECT_EQ(coarse.status, 0);
  EXPECT_EQ(coarse.err,
            "veltrano-analyze: warning: 1 change closer than 1ms to the next one left out of the "
            "dump; use a finer --timescale\n");
  EXPECT_NE(Read("coarse.vcd").find("$enddefinitions"), std::string::npos);
  const ToolRun fine = Analyse(kShortState, "--format vcd --timescale 100us -o fine.vcd");
  EXPECT_EQ(fine.status, 0);
  EXPECT_EQ(fine.err, "");
  // --strict counts what the analysis found (the 300 µs glitch), not the warning.
  EXPECT_EQ(Analyse(kShortState, "--format vcd --strict -o strict.vcd").status, 1);
}

// A busy trunk: 300 busy CL/OCL calls, one every 10 s from 10:00:00 on (five changes each).
std::string BusyTrunk() {
  std::string text = "09:59:59.00 50\n";
  const char* codes[] = {"10", "30", "00", "40", "50"};
  const int at[] = {0, 10, 70, 140, 190};  // hundredths after the call's start
  for (int call = 0; call < 300; ++call) {
    for (int step = 0; step < 5; ++step) {
      const int hundredths = call * 1000 + at[step];
      char line[32];
      std::snprintf(line, sizeof line, "%02d:%02d:%02d.%02d %s\n", 10 + hundredths / 360000,
                    hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100, codes[step]);
      text += line;
    }
  }
  return text;
}

// A picture too full to read is refused with what it holds and what to ask for instead; one
// call or a minute of the same input is drawn.
TEST_F(AnalyzePicturesE2eTest, ASelectionTooFullToReadIsRefusedWithWhatItHolds) {
  const std::string trunk = BusyTrunk();
  const ToolRun whole = Analyse(trunk, "--diagram all.svg -o report.txt");
  EXPECT_EQ(whole.status, 2);
  EXPECT_EQ(whole.err,
            "veltrano-analyze: --diagram: the input holds 300 calls and 1501 changes, more than "
            "the 1168 a picture 4800 pixels wide can show; draw one call with --call N or a "
            "narrower window with --from and --to\n");
  const ToolRun narrow =
      Analyse(trunk, "--diagram part.svg --size 800x400 --from 10:10 --to 10:30 -o report.txt");
  EXPECT_EQ(narrow.status, 2);
  EXPECT_NE(narrow.err.find("the window holds 121 calls and 600 changes, more than the 168 a "
                            "picture 800 pixels wide can show"),
            std::string::npos)
      << narrow.err;
  EXPECT_EQ(LeftBehind(Folder()), std::set<std::string>());

  for (const char* fits :
       {"--diagram one.svg --call 250", "--diagram one.svg --from 10:30 --to 10:31",
        "--diagram one.svg --size 800x400 --from 10:10 --to 10:12"}) {
    SCOPED_TRACE(fits);
    const ToolRun run = Analyse(trunk, std::string(fits) + " -o report.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectSvg(Read("one.svg"));
    fs::remove(Folder() / "one.svg");
  }
}

struct Refused {
  std::string arguments;
  std::string_view says;  // a piece of the line on standard error
};

TEST_F(AnalyzePicturesE2eTest, RefusalsGetOneLineExitTwoAndLeaveNoFile) {
  const std::vector<Refused> cases = {
      {"--call 1", "give --diagram FILE"},
      {"--from 10:00:01 --to 10:00:02", "give --diagram FILE"},
      {"--size 800x400", "give --diagram FILE"},
      {"--diagram line.gif", "must end in .svg, .png or .pdf"},
      {"--diagram line", "must end in .svg, .png or .pdf"},
      {"--diagram line.png --size 800", "--size 800: give WIDTHxHEIGHT"},
      {"--diagram line.png --size 10x10", "--size 10x10: give WIDTHxHEIGHT"},
      {"--diagram line.png --size 100000x400", "give WIDTHxHEIGHT"},
      {"--diagram line.png --call 3", "--call 3: no such call"},
      {"--diagram line.png --call 0", "--call"},
      {"--diagram line.png --call 1 --from 10:00:01", "choose one call or one window"},
      {"--diagram line.png --from 25:00", "--from 25:00: give HH:MM"},
      {"--diagram line.png --from soon", "--from soon: give HH:MM"},
      {"--diagram line.png --to 10:61", "--to 10:61: give HH:MM"},
      {"--diagram line.png --from 11:00 --to 11:30", "the window holds no time"},
      {"--diagram line.png --follow", "cannot --follow"},
      {"--timescale 1us", "--timescale is for --format vcd"},
      {"--format csv --timescale 1us", "--timescale is for --format vcd"},
      {"--format vcd --timescale 1ns", "--timescale 1ns: give 1us, 10us, 100us or 1ms"},
      {"--format vcd line.trace", "--format vcd dumps one input"},
  };
  for (const Refused& refused : cases) {
    SCOPED_TRACE(refused.arguments);
    const ToolRun run = Analyse(kTwoCalls, refused.arguments + " -o out.txt");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("veltrano-analyze: ")) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line
    EXPECT_NE(run.err.find(refused.says), std::string::npos) << run.err;
    EXPECT_EQ(LeftBehind(Folder()), std::set<std::string>());
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder())) {
      const std::string name = entry.path().filename().string();
      if (name != kInput && name != "tool.out" && name != "tool.err") fs::remove(entry.path());
    }
  }
}

}  // namespace
}  // namespace veltrano::e2e
