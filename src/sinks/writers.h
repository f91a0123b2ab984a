// SPDX-License-Identifier: GPL-3.0-or-later
// The three outputs of the analysis: a report for people (UTF-8 text, colour for findings on a
// terminal), CSV with one row per change (RFC 4180), and JSON lines with one object per change,
// finding, line event and call, and the summary last. Each gathers its text and hands it to the
// output in large pieces; Flush() hands it on at once (following a growing input).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/call_analysis.h"
#include "sources/inputs.h"
#include "platform/files/output_file.h"

namespace veltrano::analysis {

enum class OutputFormat : std::uint8_t { kReport, kCsv, kJsonl, kVcd, kSr, kCallsCsv };

// The base of every writer: it owns the text gathered for the output and hands it on in large
// pieces.
class OutputWriter : public AnalysisSink {
 public:
  explicit OutputWriter(OutputStream& out) : out_(out) {}
  // An input begins; its changes, findings and calls follow.
  virtual void BeginInput(const InputInfo& info) { info_ = &info; }
  void Flush();
  // A warning for standard error once the output is complete, or nothing.
  virtual std::optional<std::string> CompletionWarning() const { return std::nullopt; }
  // Several inputs go into the output: each object and row names its input (the report heads
  // each input's part anyway). Set before anything is written.
  void set_name_inputs(bool name_inputs) { name_inputs_ = name_inputs; }
  // An E1 span goes into the output: each row of the CSV outputs names the channel of its input
  // (the jsonl objects of a span's channel carry theirs anyway). Set before anything is written.
  void set_name_channels(bool name_channels) { name_channels_ = name_channels; }

 protected:
  // The text gathered so far, for a writer to append a record to; it ends each record with Put.
  std::string& Text() { return buffer_; }
  void Put(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kFlushSize) Flush();
  }
  const InputInfo& info() const { return *info_; }
  bool name_inputs() const { return name_inputs_; }
  bool name_channels() const { return name_channels_; }

 private:
  static constexpr std::size_t kFlushSize = 1 << 16;
  OutputStream& out_;
  const InputInfo* info_ = nullptr;
  bool name_inputs_ = false;
  bool name_channels_ = false;
  std::string buffer_;
};

// The writers of the text formats (output_formats.h names them all). colour: findings in colour.
// findings_only: the report shows findings alone, those of calls too, where they happen.
std::unique_ptr<OutputWriter> MakeReportWriter(OutputStream& out, bool colour,
                                               bool findings_only = false);
std::unique_ptr<OutputWriter> MakeCsvWriter(OutputStream& out);
std::unique_ptr<OutputWriter> MakeJsonlWriter(OutputStream& out);
std::unique_ptr<OutputWriter> MakeCallsCsvWriter(OutputStream& out);

// The change line of the JSON lines output, written without building a JSON value; the fields
// are a number, names from fixed tables and time texts, none of which needs escaping.
// input_json: a JSON string naming the input, added as its field "input"; empty: none.
void AppendChangeJson(std::string& out, const InterpretedChange& change, const InputInfo& info,
                      std::string_view input_json = {});

// A CSV field, quoted when it holds a comma, a quote or a line end (RFC 4180).
void AppendCsvField(std::string& out, std::string_view field);

}  // namespace veltrano::analysis
