// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/calls_csv_writer.h"

#include <gtest/gtest.h>

#include "sinks/sink_fixture.h"

namespace veltrano::analysis {
namespace {

using testing::CallOverMidnight;
using testing::DatedRecording;
using testing::TextOutput;

constexpr std::string_view kHeader =
    "number,system,start,end,open,answered,busy,forced_release,digits,metering_pulses,"
    "cleared_by,seizure_ack_ms,answer_ms,conversation_ms,release_guard_ms,duration_ms,findings";

// A call that crosses midnight is one row: it starts on one date and ends on the next, and its
// durations run across the midnight.
TEST(CallsCsvWriter, CallOverMidnightIsOneRowWithBothDates) {
  TextOutput out;
  const InputInfo info = DatedRecording("line.trace");
  const auto writer = MakeCallsCsvWriter(out);
  writer->BeginInput(info);
  writer->OnCall(CallOverMidnight(7));
  writer->OnSummary(Summary{});
  writer->Flush();
  EXPECT_EQ(out.text, std::string(kHeader) +
                          "\r\n7,1,2026-12-23T23:59:58.000000+01:00,"
                          "2026-12-24T00:00:03.000000+01:00,false,true,false,false,,0,A,150.0,"
                          "1000.0,3000.0,400.0,5000.0,0\r\n");
}

// Names from outside stand in fields of their own: a comma, a quote or a line end in an input's
// name is quoted (RFC 4180), and a name that is not UTF-8 is carried as NameText gives it.
TEST(CallsCsvWriter, InputNamesAreQuotedFields) {
  struct Case {
    std::string name;
    std::string field;
  };
  const Case kCases[] = {
      {"plain.trace", "plain.trace"},
      {"a,b.trace", "\"a,b.trace\""},
      {"say \"hi\".trace", "\"say \"\"hi\"\".trace\""},
      {"two\nlines", "\"two\nlines\""},
      {"caf\xE9", "\"\"\"caf\\xE9\"\"\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TextOutput out;
    const InputInfo info = DatedRecording(c.name);
    const auto writer = MakeCallsCsvWriter(out);
    writer->set_name_inputs(true);
    writer->BeginInput(info);
    writer->OnCall(CallOverMidnight(1));
    writer->Flush();
    const std::string& text = out.text;
    ASSERT_TRUE(text.starts_with(std::string(kHeader) + ",input\r\n")) << text;
    EXPECT_TRUE(text.ends_with(",0," + c.field + "\r\n")) << text;
  }
}

// Without a call the output is still a table: its header alone, with the columns of the
// channel and the input when they are asked for.
TEST(CallsCsvWriter, NoCallIsTheHeaderAlone) {
  TextOutput out;
  const InputInfo info = DatedRecording("span channel 3");
  const auto writer = MakeCallsCsvWriter(out);
  writer->set_name_channels(true);
  writer->set_name_inputs(true);
  writer->BeginInput(info);
  writer->OnSummary(Summary{});
  writer->Flush();
  EXPECT_EQ(out.text, std::string(kHeader) + ",channel,input\r\n");
}

}  // namespace
}  // namespace veltrano::analysis
