// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/call_id.h"

#include <gtest/gtest.h>

#include "doubles/memory_line_input.h"
#include "engine/limits.h"
#include "sinks/sink.h"
#include "sinks/sink_fixture.h"

namespace veltrano::analysis {
namespace {

using testing::At;
using testing::DatedRecording;

TEST(CallId, TrunkChannelAndSeizureTime) {
  struct Case {
    std::string trunk;
    int channel;
    bool dated;
    bool offset;
    std::string id;
  };
  const Case kCases[] = {
      {"east", 0, true, true, "east/2026-12-23T14:58:46.123456+01:00"},
      {"east", 0, true, false, "east/2026-12-23T14:58:46.123456"},
      {"span-a", 7, true, false, "span-a/ch07/2026-12-23T14:58:46.123456"},
      {"span-a", 30, true, true, "span-a/ch30/2026-12-23T14:58:46.123456+01:00"},
      {"caf\xE9", 0, true, false, "\"caf\\xE9\"/2026-12-23T14:58:46.123456"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    InputInfo info = DatedRecording("x");
    info.trunk = c.trunk;
    info.channel = c.channel;
    info.dated = c.dated;
    if (!c.offset) info.utc_offsets.clear();
    EXPECT_EQ(CallId(info, At(23, 14, 58, 46, 123456)), c.id);
  }
}

class CallsKept : public Sink {
 public:
  void BeginInput(const InputInfo&) override {}
  void OnCall(const Call& call) override { calls.push_back(call); }
  std::vector<Call> calls;
};

// One R2 call seized before midnight and idle again after it.
std::string CallOverMidnight(std::string_view header) {
  return std::string(header) +
         "# date 2026-12-24\n"
         "23:59:50.000000 20\n"
         "23:59:58.000000 A0\n"
         "23:59:58.120000 B0\n"
         "# date 2026-12-25\n"
         "00:00:03.500000 90\n"
         "00:00:09.950000 B0\n"
         "00:00:11.150000 30\n"
         "00:00:11.600000 20\n";
}

// The calls of a recording, numbered from first_call, their ids made as the programs make
// them.
std::vector<Call> CallsOf(const std::string& name, const std::string& text, int first_call) {
  MemoryLineInput files;
  files.Add(name, text);
  const std::unique_ptr<TextLineReader> reader = files.Open(name, false);
  const std::unique_ptr<ChangeInput> input = OpenChangeInput(*reader, name, 1);
  CallsKept kept;
  CallAnalysis analysis(1, Limits(), kept, first_call);
  analysis.set_call_ids([&](std::int64_t seizure) { return CallId(input->info(), seizure); });
  while (const std::optional<Change> change = input->Next()) analysis.Feed(*change);
  analysis.Finish();
  return kept.calls;
}

// A call is known by the same id however its run numbers it and wherever its recording lies:
// in its trunk's folder, or copied elsewhere with the trunk named in its header.
TEST(CallId, OneCallOneIdInEveryRun) {
  const std::vector<Call> in_folder = CallsOf("/var/lib/veltrano/east/2026-12-24.trace",
                                              CallOverMidnight("# veltrano recording\n"), 1);
  const std::vector<Call> later_run = CallsOf("/var/lib/veltrano/east/2026-12-24.trace",
                                              CallOverMidnight("# veltrano recording\n"), 41);
  const std::vector<Call> copied =
      CallsOf("/tmp/copy.trace", CallOverMidnight("# veltrano recording\n# trunk east\n"), 7);
  for (const std::vector<Call>* calls : {&in_folder, &later_run, &copied}) {
    ASSERT_EQ(calls->size(), 1u);
    EXPECT_EQ(calls->front().id, "east/2026-12-24T23:59:58.000000");
  }
  EXPECT_NE(in_folder.front().number, later_run.front().number);
}

}  // namespace
}  // namespace veltrano::analysis
