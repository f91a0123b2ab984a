// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/event_stream.h"

#include <gtest/gtest.h>

#include "sinks/jsonl_writer.h"
#include "sinks/sink_fixture.h"

namespace veltrano::analysis {
namespace {

using testing::At;
using testing::CallOverMidnight;
using testing::DatedRecording;
using testing::TextOutput;

// One callback from the sink, copied out so the test can compare it after the sinks have finished;
// object keeps only whether a pointer came with it.
struct Received {
  std::string type;
  std::string text;
  bool object = false;
};

// Each event is the jsonl output's line of the same object with "trunk" after "type": the
// bytes the live view has always sent, the trunk's name escaped as JSON escapes it.
TEST(EventStreamSink, EachEventIsTheJsonlLineWithItsTrunkAfterItsType) {
  InputInfo info = DatedRecording("span channel 4");
  info.channel = 4;
  TextOutput jsonl;
  const auto writer = MakeJsonlWriter(jsonl);
  std::vector<Received> received;
  EventStreamSink events(
      "a \"b\" \\c", [&](std::string_view type, std::string text, const AnalysisJson* object) {
        received.push_back({std::string(type), std::move(text), object != nullptr});
      });
  // Both sinks get identical calls in the same order, so event i can be compared with line i
  // below.
  for (Sink* sink : {static_cast<Sink*>(writer.get()), static_cast<Sink*>(&events)}) {
    sink->BeginInput(info);
    const Change change = testing::ChangeAt(At(23, 23, 59, 58), 10, 0);
    sink->OnChange({change, Phase::kSeizure, 1, false, {}});
    sink->OnFinding({FindingKind::kTiming, change.time, 1, "late"});
    sink->OnLineEvent({LineEventKind::kBlocking, change.time});
    sink->OnCall(CallOverMidnight(1));
    sink->Flush();
  }
  std::vector<std::string> lines;
  // Cuts the text at each newline and drops it; the text must end with one, since the next search
  // starts at end + 1.
  for (std::size_t at = 0; at < jsonl.text.size();) {
    const std::size_t end = jsonl.text.find('\n', at);
    lines.push_back(jsonl.text.substr(at, end - at));
    at = end + 1;
  }
  // Stops the test on a mismatch, because the loop indexes received by line number.
  ASSERT_EQ(received.size(), lines.size());
  // In the order of the calls above: OnFinding comes out as "anomaly" and OnLineEvent as "event".
  const std::vector<std::string> types = {"change", "anomaly", "event", "call"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string lead = "{\"type\":\"" + types[i] + "\"";
    ASSERT_TRUE(lines[i].starts_with(lead)) << lines[i];
    EXPECT_EQ(received[i].type, types[i]);
    // For "change" the lead is 16 characters, so the trunk goes in there and the rest of the line
    // follows unchanged.
    EXPECT_EQ(received[i].text, lead + R"(,"trunk":"a \"b\" \\c")" + lines[i].substr(lead.size()));
    // Only a change arrives with a null object pointer.
    EXPECT_EQ(received[i].object, types[i] != "change");
  }
}

}  // namespace
}  // namespace veltrano::analysis
