// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line of a long analysis: nothing for a short run, then at most one line a period
// by the steady clock (the share of the bytes, or the changes where the size is unknown), the
// clock read once every kChangesBetweenLooks changes; erased at the end and before an error line,
// and never shown under --follow or without a terminal.
#include "apps/analyze/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/analyze/analyze_run.h"
#include "doubles/fake_precise_clock.h"
#include "doubles/memory_followed_files.h"
#include "doubles/memory_line_input.h"
#include "doubles/recorded_status_line.h"

namespace veltrano::analysis {
namespace {

// A reader that says how far it has come, as the test sets it.
class CountedReader : public TextLineReader {
 public:
  std::optional<std::string_view> NextLine() override { return std::nullopt; }
  std::uint64_t BytesRead() const override { return bytes; }
  std::uint64_t bytes = 0;
};

class ProgressTest : public ::testing::Test {
 protected:
  // `changes` changes, the clock moved on by `step_us` before each.
  void Changes(ProgressLine& progress, int changes, std::int64_t step_us) {
    for (int i = 0; i < changes; ++i) {
      clock_.Advance(step_us);
      progress.OnChange();
    }
  }
  std::vector<std::string> log_;
  RecordedStatusLine line_{log_};
  FakePreciseClock clock_{LocalTime{std::chrono::year{2026} / 3 / 1, 0}};
};

TEST_F(ProgressTest, ALineAPeriodAtMostFirstOnceTheRunHasTakenOne) {
  ProgressLine progress(&line_, clock_, "veltrano-analyze");
  progress.set_total_bytes(28'600'000);
  CountedReader first;
  CountedReader second;
  progress.Reading(&first);
  first.bytes = 10'000'000;
  // A period's worth of changes, 10 us apart: nothing yet.
  Changes(progress, static_cast<int>(kProgressPeriodUs / 10) - 1, 10);
  EXPECT_TRUE(log_.empty());
  Changes(progress, static_cast<int>(kChangesBetweenLooks), 10);
  ASSERT_EQ(log_, std::vector<std::string>{"veltrano-analyze: 34% (10.0 MB of 28.6 MB)"});
  // The next input counts on from the one before; the clock is looked at every so many
  // changes, and the line rewritten only a period after the last.
  progress.Reading(&second);
  second.bytes = 2'300'000;
  Changes(progress, static_cast<int>(kChangesBetweenLooks), kProgressPeriodUs / 8192);
  EXPECT_EQ(log_.size(), 1u);
  Changes(progress, static_cast<int>(kChangesBetweenLooks), kProgressPeriodUs / 4096);
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_.back(), "veltrano-analyze: 43% (12.3 MB of 28.6 MB)");
  progress.Erase();
  progress.Erase();  // once: nothing is shown any more
  EXPECT_EQ(log_.back(), kLoggedErase);
  EXPECT_EQ(log_.size(), 3u);
}

TEST_F(ProgressTest, WithoutASizeTheChangesReadAreShownAndNothingWithoutADisplay) {
  ProgressLine progress(&line_, clock_, "veltrano-analyze");
  Changes(progress, static_cast<int>(kChangesBetweenLooks) * 2, kProgressPeriodUs);
  EXPECT_EQ(log_, (std::vector<std::string>{"veltrano-analyze: 4096 changes read",
                                            "veltrano-analyze: 8192 changes read"}));
  ProgressLine none(nullptr, clock_, "veltrano-analyze");
  Changes(none, static_cast<int>(kChangesBetweenLooks) * 2, kProgressPeriodUs);
  none.Say("drawing out.svg");
  none.Erase();
  EXPECT_EQ(log_.size(), 2u);
}

// A recording of `changes` changes, 100 ms apart, and (bad) a line that does not read at its end.
std::string Recording(int changes, bool bad) {
  std::string text = "# veltrano recording\n# port demo\n# date 2026-03-01\n";
  for (int i = 0; i < changes; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "%02d:%02d:%02d.%06d %s\n", 8 + i / 36000, i / 600 % 60,
                  i / 10 % 60, i % 10 * 100'000, i % 2 ? "A0" : "20");
    text += line;
  }
  return bad ? text + "not a line of the trace\n" : text;
}

// The clock runs a period a change, so that every look shows the line.
class SteppingClock : public FakePreciseClock {
 public:
  using FakePreciseClock::FakePreciseClock;
  std::int64_t ReadSteadyMicroseconds() override {
    Advance(kProgressPeriodUs);
    return FakePreciseClock::ReadSteadyMicroseconds();
  }
};

// Through the run: the line is erased before the output's end and before an error line, shows
// the drawing, and stays away under --follow and while the output goes to the same terminal.
TEST(ProgressRunTest, TheRunErasesItsLineBeforeAnyOtherAndAtTheEnd) {
  struct Case {
    const char* what;
    bool bad;
    bool follow;
    bool terminal_output;
    std::vector<std::string> log;  // but for the error line, which names the line
  };
  const std::string shown = "veltrano-analyze: 50% (0.1 MB of 0.2 MB)";
  const std::vector<Case> cases = {
      {"complete", false, false, false, {shown, std::string(kLoggedErase)}},
      {"bad input", true, false, false, {shown, std::string(kLoggedErase)}},
      {"followed", false, true, false, {}},
      {"output on the terminal", false, false, true, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryLineInput files;
    MemoryFollowedFiles folders;
    const std::string text = Recording(static_cast<int>(kChangesBetweenLooks) * 2 - 4, c.bad);
    files.Add("in.rec", text);
    folders.Append("in.rec", text);
    MemoryOutputOpener outputs;
    outputs.terminal = c.terminal_output;
    std::vector<std::string> log;
    RecordedStatusLine line(log);
    LoggedOutput errors(log);
    SteppingClock clock(LocalTime{std::chrono::year{2026} / 3 / 1, 0});
    AnalyzeOptions options;
    options.inputs = {"in.rec"};
    options.system = 1;
    options.follow = c.follow;
    AnalyzeRun(options, files, outputs, errors, clock, SystemLogicLibrary(), &folders, &line);
    if (c.bad) {
      ASSERT_EQ(log.size(), 3u);
      EXPECT_TRUE(log[2].starts_with("veltrano-analyze: trace in.rec line ")) << "[" << log[2] << "]";
      log.pop_back();
    }
    EXPECT_EQ(log, c.log);
  }
}

}  // namespace
}  // namespace veltrano::analysis
