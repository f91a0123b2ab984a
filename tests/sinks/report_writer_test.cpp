// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/report_writer.h"

#include <gtest/gtest.h>

#include "sinks/sink_fixture.h"

namespace veltrano::analysis {
namespace {

using testing::At;
using testing::CallOverMidnight;
using testing::DatedRecording;
using testing::TextOutput;

// A call over midnight is one block under the date it began on, its phases in their order
// across the midnight, its length from the seizure to idle.
TEST(ReportWriter, CallOverMidnightIsOneBlock) {
  TextOutput out;
  const InputInfo info = DatedRecording("line.trace");
  const auto writer = MakeReportWriter(out, false);
  writer->BeginInput(info);
  writer->OnCall(CallOverMidnight(4));
  writer->Flush();
  EXPECT_EQ(out.text,
            "line.trace: recording, R2 digital\n\n"
            "Call 4  2026-12-23 23:59:58.000000  5 s, answered, cleared first by A\n"
            "  23:59:58.000000  seizure        1 s\n"
            "  23:59:59.000000  answer         3 s\n"
            "  00:00:02.000000  clear-forward  1 s\n"
            "  seizure acknowledged after 150 ms; answered after 1 s; conversation 3 s; "
            "metering pulses 0; release guard after 400 ms\n\n");
}

// The channels of a span: one that shows nothing is one line, one with a call is headed when the
// call comes, and the idle lines end in a blank line before what follows. Colour marks findings
// and calls only when asked for.
TEST(ReportWriter, IdleChannelsAreOneLineEachAndColourOnlyWhenAsked) {
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour);
    TextOutput out;
    std::vector<InputInfo> channels;
    for (int channel = 1; channel <= 3; ++channel) {
      channels.push_back(DatedRecording("span channel " + std::to_string(channel)));
      channels.back().channel = channel;
    }
    const auto writer = MakeReportWriter(out, colour);
    writer->BeginInput(channels[0]);
    const Change change = testing::ChangeAt(At(24, 10, 0, 0), 2, 0);
    writer->OnChange({change, Phase::kIdle, std::nullopt, false, {}});
    writer->BeginInput(channels[1]);
    writer->BeginInput(channels[2]);
    writer->OnFinding({FindingKind::kGlitch, change.time, std::nullopt, "short"});
    writer->OnSummary(Summary{});
    writer->Flush();
    const std::string bold = colour ? "\x1b[1;33m" : "";
    const std::string normal = colour ? "\x1b[0m" : "";
    EXPECT_EQ(out.text,
              "span channel 1: idle, no calls (changes 1)\n"
              "span channel 2: idle, no calls (changes 0)\n\n"
              "span channel 3: span channel, R2 digital\n\n" +
                  bold + "  ! 2026-12-24 10:00:00.000000  glitch: short" + normal +
                  "\n"
                  "Summary: changes 0, calls 0 (answered 0, not answered 0, busy 0, "
                  "open 0)\n"
                  "  conversation 0 ms, metering pulses 0, blockings 0\n"
                  "  no anomalies\n");
  }
}

}  // namespace
}  // namespace veltrano::analysis
