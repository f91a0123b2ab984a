// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/csv_writer.h"

#include "sinks/csv_field.h"
#include "sinks/time_text.h"
#include "systems/signalling_systems.h"
#include "text/quoted_text.h"

namespace veltrano::analysis {
namespace {

// Writes changes as CSV rows under a single header. The first BeginInput writes the header, and
// each OnChange then builds its row field by field in Text() and ends it with Put. The order of
// the appends in OnChange must match the column names here, and name_channels and name_inputs add
// their columns at the end of both header and row.
constexpr std::string_view kCsvHeader =
    "date,time,interval,forward_a,forward_b,backward_a,backward_b,code,line,call,phase,finding";
constexpr std::string_view kCsvChannelColumn = ",channel";
constexpr std::string_view kCsvInputColumn = ",input";
constexpr std::string_view kFindingSeparator = "; ";

class CsvWriter : public OutputWriter {
 public:
  explicit CsvWriter(OutputStream& out) : OutputWriter(out) {}

  void BeginInput(const InputInfo& input) override {
    OutputWriter::BeginInput(input);
    // Later inputs go on under the same header, so their rows need the same columns.
    if (header_written_) return;
    header_written_ = true;
    Text().append(kCsvHeader);
    if (name_channels()) Text().append(kCsvChannelColumn);
    if (name_inputs()) Text().append(kCsvInputColumn);
    Text().append(kCsvLineEnd);
  }

  void OnChange(const InterpretedChange& interpreted) override {
    const Change& change = interpreted.change;
    const SignallingBits bits = BitsOf(change.code);
    AppendCsvField(Text(), DateText(change.time, info()));
    Text() += ',';
    Text() += TimeOfDayText(change.time, info(), true);
    Text() += ',';
    Text() += SecondsText(change.interval, info());
    for (int bit : {bits.forward_a, bits.forward_b, bits.backward_a, bits.backward_b}) {
      Text() += ',';
      // Gives the digit of a bit, 0 or 1; the sum is an int, so without the cast it would not be a
      // plain char.
      Text() += static_cast<char>('0' + bit);
    }
    Text() += ',';
    Text() += std::to_string(change.code);
    Text() += ',';
    AppendCsvField(Text(), Meaning(info().system, change.code));
    Text() += ',';
    // A change outside a call leaves this field empty, but the commas stay so that later columns
    // do not shift.
    if (interpreted.call) Text() += std::to_string(*interpreted.call);
    Text() += ',';
    Text() += PhaseName(interpreted.phase);
    Text() += ',';
    std::string findings;
    // All findings share one field: two of them read "kind: text; kind: text", and the joined
    // string is quoted as a whole if need be.
    for (const Finding& finding : interpreted.findings) {
      if (!findings.empty()) findings += kFindingSeparator;
      findings += std::string(FindingKindName(finding.kind)) + ": " + finding.text;
    }
    AppendCsvField(Text(), findings);
    if (name_channels()) {
      Text() += ',';
      if (info().channel != 0) Text() += std::to_string(info().channel);
    }
    if (name_inputs()) {
      Text() += ',';
      AppendCsvField(Text(), NameText(info().name));
    }
    Put(kCsvLineEnd);
  }

 private:
  bool header_written_ = false;
};

}  // namespace

std::unique_ptr<OutputWriter> MakeCsvWriter(OutputStream& out) {
  return std::make_unique<CsvWriter>(out);
}

}  // namespace veltrano::analysis
