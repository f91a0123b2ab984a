// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/jsonl_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "sinks/sink_fixture.h"

namespace veltrano::analysis {
namespace {

using json = nlohmann::ordered_json;
using testing::At;
using testing::CallOverMidnight;
using testing::DatedRecording;
using testing::TextOutput;

std::vector<json> Lines(const std::string& text) {
  std::vector<json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

// Several inputs name theirs in every object. A name that is not UTF-8 (a file's name is bytes)
// made the whole output fail; it is carried as NameText gives it, and every line is JSON.
TEST(JsonlWriter, EveryLineIsJsonWhateverTheInputsName) {
  for (const std::string name : {"line.trace", "say \"hi\"\\.trace", "caf\xE9.trace"}) {
    SCOPED_TRACE(name);
    TextOutput out;
    const InputInfo info = DatedRecording(name);
    const auto writer = MakeJsonlWriter(out);
    writer->set_name_inputs(true);
    writer->BeginInput(info);
    const Change change = testing::ChangeAt(At(23, 23, 59, 58), 10, 0);
    writer->OnChange({change, Phase::kSeizure, 1, false, {}});
    writer->OnFinding({FindingKind::kTiming, change.time, 1, "a \"quoted\"\ttext \\ here"});
    writer->OnCall(CallOverMidnight(1));
    writer->OnSummary(Summary{});
    writer->Flush();
    const std::vector<json> lines = Lines(out.text);
    ASSERT_EQ(lines.size(), 4u) << out.text;
    const std::string carried =
        name.find('\xE9') == std::string::npos ? name : "\"caf\\xE9.trace\"";
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i]["input"], carried);
    EXPECT_EQ(lines[1]["text"], "a \"quoted\"\ttext \\ here");
    EXPECT_FALSE(lines[3].contains("input"));  // the summary is of all inputs
  }
}

// The change line is written by hand for speed: it is the object the library would write, with
// a span's channel and the input's name after its own fields.
TEST(JsonlWriter, ChangeLineIsTheLibrarysObject) {
  InputInfo info = DatedRecording("span channel 12");
  info.channel = 12;
  for (const std::optional<int> call : {std::optional<int>(), std::optional<int>(31)}) {
    const Change change = testing::ChangeAt(At(24, 0, 0, 0, 5), 15, 7);
    std::string line;
    AppendChangeJson(line, {change, Phase::kIdle, call, false, {}}, info, R"("span \"x\"")");
    json expected = {
        {"type", "change"},     {"time", "2026-12-24T00:00:00.000005+01:00"}, {"code", 15},
        {"phase", "idle"},      {"call", call ? json(*call) : json(nullptr)}, {"channel", 12},
        {"input", "span \"x\""}};
    EXPECT_EQ(line, expected.dump() + "\n");
  }
}

// A call over midnight is one object: its start on one date, its end on the next, its
// durations across the midnight.
TEST(JsonlWriter, CallOverMidnightIsOneObject) {
  TextOutput out;
  const InputInfo info = DatedRecording("line.trace");
  const auto writer = MakeJsonlWriter(out);
  writer->BeginInput(info);
  writer->OnCall(CallOverMidnight(4));
  writer->Flush();
  const json call = json::parse(out.text);
  EXPECT_EQ(call["start"], "2026-12-23T23:59:58.000000+01:00");
  EXPECT_EQ(call["end"], "2026-12-24T00:00:03.000000+01:00");
  EXPECT_EQ(call["duration_ms"], 5000.0);
  EXPECT_EQ(call["conversation_ms"], 3000.0);
}

}  // namespace
}  // namespace veltrano::analysis
