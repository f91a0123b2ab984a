// SPDX-License-Identifier: GPL-3.0-or-later
// The base of the sinks that write an output of the analysis (report, csv, calls-csv, jsonl,
// vcd, sr): each gathers its text and hands it to the output in large pieces; Flush() hands it on
// at once (following a growing input).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/output_file.h"
#include "sinks/sink.h"

namespace veltrano::analysis {

// The base of every writer: it owns the text gathered for the output and hands it on in large
// pieces.
class OutputWriter : public Sink {
 public:
  explicit OutputWriter(OutputStream& out) : out_(out) {}
  void BeginInput(const InputInfo& info) override { info_ = &info; }
  void Flush() override;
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

}  // namespace veltrano::analysis
