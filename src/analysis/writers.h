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

#include "analysis/call_analysis.h"
#include "analysis/inputs.h"
#include "platform/files/output_file.h"

namespace veltrano::analysis {

enum class OutputFormat : std::uint8_t { kReport, kCsv, kJsonl, kVcd, kSr };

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

 protected:
  // The text gathered so far, for a writer to append a record to; it ends each record with Put.
  std::string& Text() { return buffer_; }
  void Put(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kFlushSize) Flush();
  }
  const InputInfo& info() const { return *info_; }

 private:
  static constexpr std::size_t kFlushSize = 1 << 16;
  OutputStream& out_;
  const InputInfo* info_ = nullptr;
  std::string buffer_;
};

// The writers of the text formats (output_formats.h names them all). colour: findings in colour.
std::unique_ptr<OutputWriter> MakeReportWriter(OutputStream& out, bool colour);
std::unique_ptr<OutputWriter> MakeCsvWriter(OutputStream& out);
std::unique_ptr<OutputWriter> MakeJsonlWriter(OutputStream& out);

// The change line of the JSON lines output, written without building a JSON value; the fields
// are a number, names from fixed tables and time texts, none of which needs escaping.
void AppendChangeJson(std::string& out, const InterpretedChange& change, const InputInfo& info);

// A CSV field, quoted when it holds a comma, a quote or a line end (RFC 4180).
void AppendCsvField(std::string& out, std::string_view field);

}  // namespace veltrano::analysis
