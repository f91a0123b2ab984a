// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/csv_writer.h"

#include <gtest/gtest.h>

#include "sinks/csv_field.h"
#include "sinks/sink_fixture.h"

namespace veltrano::analysis {
namespace {

using testing::At;
using testing::DatedRecording;
using testing::TextOutput;

TEST(CsvField, QuotedWhenItHoldsACommaAQuoteOrALineEnd) {
  struct Case {
    std::string_view field;
    std::string_view written;
  };
  const Case kCases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"one\r\ntwo", "\"one\r\ntwo\""},
      {"one\ntwo", "\"one\ntwo\""},
  };
  for (const Case& c : kCases) {
    std::string out;
    AppendCsvField(out, c.field);
    EXPECT_EQ(out, c.written) << c.field;
  }
}

// A row per change, its findings in one field: a finding's text with a comma or a quote, and an
// input's name with them, stay in their fields, so the row keeps its columns.
TEST(CsvWriter, FindingsAndNamesWithCommasAndQuotesStayInTheirFields) {
  TextOutput out;
  const InputInfo info = DatedRecording("a,\"b\".trace");
  const auto writer = MakeCsvWriter(out);
  writer->set_name_inputs(true);
  writer->BeginInput(info);
  const Change change = testing::ChangeAt(At(24, 0, 0, 1, 250'000), 10, 1'250'000);
  const std::vector<Finding> findings = {
      {FindingKind::kTiming, change.time, 2, "waited 3 s, not \"2 s\""},
      {FindingKind::kGlitch, change.time, 2, "short"},
  };
  writer->OnChange({change, Phase::kSeizure, 2, false, findings});
  writer->Flush();
  EXPECT_EQ(out.text,
            "date,time,interval,forward_a,forward_b,backward_a,backward_b,code,line,call,phase,"
            "finding,input\r\n"
            "2026-12-24,00:00:01.250000+01:00,1.250000,0,0,1,0,10,SEIZURE,2,seizure,"
            "\"timing: waited 3 s, not \"\"2 s\"\"; glitch: short\",\"a,\"\"b\"\".trace\"\r\n");
}

}  // namespace
}  // namespace veltrano::analysis
