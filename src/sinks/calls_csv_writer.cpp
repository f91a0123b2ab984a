// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/calls_csv_writer.h"

#include "sinks/analysis_json.h"
#include "sinks/csv_field.h"

namespace veltrano::analysis {
namespace {

// Writes calls as CSV rows by filling the JSON call object and walking its items, so the columns
// follow that object's field order. One object is refilled for each call. The header comes from
// the keys of the first call, and the call fields line up under it because FillCallObject assigns
// its whole set of keys each time, null or not. When no call came, OnSummary writes the header.
class CallsCsvWriter : public OutputWriter {
 public:
  explicit CallsCsvWriter(OutputStream& out) : OutputWriter(out) {}

  void OnCall(const Call& call) override {
    FillCallObject(call_, call, info());
    AddSourceFields(call_, info(), name_channels(), name_inputs());
    if (!header_written_) WriteHeader();
    bool first = true;
    for (const auto& [name, value] : call_.items()) {
      if (name == "type") continue;
      if (!first) Text() += ',';
      first = false;
      // Strings are taken raw and quoted by the CSV rules, since dump() would add JSON quotes and
      // escapes; a null adds nothing after its comma.
      if (value.is_string()) {
        AppendCsvField(Text(), value.get_ref<const std::string&>());
      } else if (!value.is_null()) {
        Text() += value.dump();
      }
    }
    Put(kCsvLineEnd);
  }
  void OnSummary(const Summary&) override {
    if (header_written_) return;
    FillCallObject(call_, Call{}, info());  // no call: the header alone, from a call's fields
    AddSourceFields(call_, info(), name_channels(), name_inputs());
    WriteHeader();
    Put({});
  }

 private:
  void WriteHeader() {
    header_written_ = true;
    bool first = true;
    for (const auto& [name, value] : call_.items()) {
      if (name == "type") continue;
      if (!first) Text() += ',';
      first = false;
      Text() += name;
    }
    Text() += kCsvLineEnd;
  }

  AnalysisJson call_ = AnalysisJson::object();
  bool header_written_ = false;
};

}  // namespace

std::unique_ptr<OutputWriter> MakeCallsCsvWriter(OutputStream& out) {
  return std::make_unique<CallsCsvWriter>(out);
}

}  // namespace veltrano::analysis
