// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-analyze's progress line on a real terminal (the harness's pseudo-terminal as standard
// error): a long analysis shows one line rewritten in place and erases it at the end and before
// an error line, leaving the screen as it was; not a byte of it where standard error is a file,
// nor under --follow. The analysis's clock runs a hundred times as fast (libfaketime), so that
// the line is due many times over however fast the machine reads the input.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

// Debian's faketime library (package faketime).
constexpr const char* kFaketimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
constexpr std::string_view kErase = "\r\x1b[K";
constexpr std::string_view kLineEnd = "\x1b[K";  // what is left of a longer line before

// A dated recording of R2 calls, a change every 100 ms from 08:00 (160,000 changes, 3 MB).
std::string LargeRecording() {
  std::string text = "# veltrano recording\n# port demo\n# date 2026-12-23\n";
  const char* const values[] = {"20", "A0", "B0", "90", "B0", "30"};
  char line[40];
  for (int i = 0; i < 160'000; ++i) {
    const int ms = 8 * 3'600'000 + i * 100;
    std::snprintf(line, sizeof line, "%02d:%02d:%02d.%06d %s\n", ms / 3'600'000, ms / 60'000 % 60,
                  ms / 1000 % 60, ms % 1000 * 1000, values[i % 6]);
    text += line;
  }
  return text;
}

class ProgressE2eTest : public RunTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFaketimeLibrary)) {
      GTEST_SKIP() << kFaketimeLibrary << " is missing";
    }
    recording_ = drive_.WriteAside("big.trace", LargeRecording());
  }
  // fast_clock: under libfaketime, the clock a hundred times as fast.
  RunOptions Analyze(std::vector<std::string> arguments, bool fast_clock = true) const {
    RunOptions options = OptionsFor(drive_, "");
    options.environment.erase("VELTRANO_PORT");
    // Under the leak sanitizer, what the drawing's libraries keep for the process is no leak.
    if (const char* leaks = std::getenv("LSAN_OPTIONS"))
      options.environment["LSAN_OPTIONS"] = leaks;
    if (fast_clock) {
      options.environment["LD_PRELOAD"] = kFaketimeLibrary;
      options.environment["FAKETIME"] = "+0 x100";
      options.environment["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    }
    options.binary = VELTRANO_ANALYZE_BINARY;
    options.arguments = {"--system", "1", "--format", "jsonl"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    return options;
  }
  std::filesystem::path recording_;
};

TEST_F(ProgressE2eTest, ALongRunShowsOneLineInPlaceAndLeavesTheTerminalAsItWas) {
  struct Case {
    const char* what;
    bool from_standard_input;  // its size unknown: the changes read
    std::string shown;
  };
  for (const Case& c :
       {Case{"a file", false, " MB of 3.0 MB)"}, Case{"standard input", true, " changes read"}}) {
    SCOPED_TRACE(c.what);
    const auto out = drive_.base() / "out.jsonl";
    RunOptions options = Analyze({"-o", out.string()});
    options.arguments.push_back(c.from_standard_input ? "-" : recording_.string());
    if (c.from_standard_input) options.stdin_file = recording_;
    Program analyzer(options);
    ASSERT_EQ(analyzer.WaitExit(), 0) << analyzer.Screen();
    const std::string& bytes = analyzer.Transcript();
    EXPECT_TRUE(bytes.starts_with("\rveltrano-analyze: ")) << bytes.substr(0, 200);
    EXPECT_NE(bytes.find(c.shown + std::string(kLineEnd)), std::string::npos)
        << bytes.substr(0, 200);
    EXPECT_GE(std::count(bytes.begin(), bytes.end(), '\r'), 3);  // rewritten, then erased
    EXPECT_EQ(bytes.find('\n'), std::string::npos);              // never a line of its own
    EXPECT_TRUE(bytes.ends_with(kErase))
        << bytes.substr(bytes.size() - std::min<std::size_t>(80, bytes.size()));
    EXPECT_EQ(analyzer.Row(1), "");
    EXPECT_EQ(analyzer.Cursor(), (Position{1, 1}));
    EXPECT_EQ(analyzer.props(), analyzer.props_before());
  }
}

// The diagram's drawing is said while it is drawn (whatever the time it takes), and erased. The
// clock runs at its own pace: the drawing module's threads do not live under libfaketime.
TEST_F(ProgressE2eTest, TheDrawingIsSaidWhileItIsDrawn) {
  const auto picture = drive_.base() / "call.svg";
  Program analyzer(Analyze({"-o", (drive_.base() / "out.jsonl").string(), "--call", "2",
                            "--diagram", picture.string(), recording_.string()},
                           false));
  ASSERT_EQ(analyzer.WaitExit(), 0) << analyzer.Screen();
  EXPECT_NE(analyzer.Transcript().find("\rveltrano-analyze: drawing " + picture.string() +
                                       std::string(kLineEnd) + std::string(kErase)),
            std::string::npos)
      << analyzer.Transcript().substr(0, 300);
  EXPECT_TRUE(std::filesystem::exists(picture));
  EXPECT_EQ(analyzer.Row(1), "");
}

// An error line comes on a row of its own: the progress line is erased first.
TEST_F(ProgressE2eTest, TheLineIsErasedBeforeAnErrorLine) {
  const auto bad = drive_.WriteAside("bad.trace", LargeRecording() + "10:00:00 nothing\n");
  Program analyzer(Analyze({"-o", (drive_.base() / "out.jsonl").string(), bad.string()}));
  ASSERT_EQ(analyzer.WaitExit(), 2) << analyzer.Screen();
  const std::string& bytes = analyzer.Transcript();
  EXPECT_NE(bytes.find(" MB)" + std::string(kLineEnd) + std::string(kErase) +
                       "veltrano-analyze: trace " + bad.string() + " line 160004: "),
            std::string::npos)
      << bytes.substr(bytes.size() - std::min<std::size_t>(300, bytes.size()));
  EXPECT_TRUE(analyzer.Row(1).starts_with("veltrano-analyze: trace ")) << analyzer.Screen();
}

// Not a byte of progress where standard error is no terminal (a file), and none under --follow
// on a terminal; the output is the same.
TEST_F(ProgressE2eTest, NoProgressIntoAFileNorWhileFollowing) {
  const auto quiet_out = drive_.base() / "quiet.jsonl";
  RunOptions quiet = Analyze({"-o", quiet_out.string(), recording_.string()});
  quiet.stderr_file = drive_.base() / "errors.txt";
  Program into_file(quiet);
  ASSERT_EQ(into_file.WaitExit(), 0) << into_file.Screen();
  EXPECT_EQ(ReadBytes(*quiet.stderr_file).value_or("?"), "");
  EXPECT_EQ(into_file.Transcript(), "");

  const auto live = drive_.base() / "live.jsonl";
  Program follower(Analyze({"--follow", "-o", live.string(), recording_.string()}));
  ASSERT_TRUE(follower.WaitFor([&] {
    return std::filesystem::exists(live) && std::filesystem::file_size(live) > 1'000'000;
  })) << follower.Screen();
  follower.Pump(300ms);
  follower.Signal(SIGTERM);
  ASSERT_EQ(follower.WaitExit(), 0) << follower.Screen();
  EXPECT_EQ(follower.Transcript(), "");

  const auto whole = drive_.base() / "whole.jsonl";
  Program again(Analyze({"-o", whole.string(), recording_.string()}));
  ASSERT_EQ(again.WaitExit(), 0);
  EXPECT_EQ(ReadBytes(quiet_out), ReadBytes(whole));
}

}  // namespace
}  // namespace veltrano::e2e
