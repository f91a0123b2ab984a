// SPDX-License-Identifier: GPL-3.0-or-later
// The interpretation as a picture and as a waveform dump: a sink that gathers the changes,
// findings and calls of one input for a timing diagram, and the output writer of --format vcd.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "diagram/picture_collector.h"
#include "diagram/renderer.h"
#include "diagram/vcd_writer.h"
#include "engine/call_analysis.h"
#include "sinks/output_writer.h"
#include "sources/inputs.h"

namespace veltrano::analysis {

// Times of the analysis (microseconds since the midnight of day 0, day 0 being 1970-01-01 in a
// dated input) on the picture's clock: from the midnight of the first change's date.
class PictureClock {
 public:
  PictureClock(const InputInfo& info, std::int64_t first_time);
  diagram::Micros operator()(std::int64_t time) const { return time - midnight_; }
  const std::chrono::year_month_day& date() const { return date_; }  // not ok() when undated

 private:
  std::int64_t midnight_ = 0;
  std::chrono::year_month_day date_{};
};

// What a diagram is to show, read against the first input once its first change has come (its
// date and the picture time of that change); nothing, with the reason in `why`, when it cannot.
using SelectionReader = std::function<std::optional<diagram::DiagramSelection>(
    const std::chrono::year_month_day& date, diagram::Micros first, std::string& why)>;

// Gathers what a diagram shows: the call asked for, looked for in every input, or a window (or
// the whole input) of the first. It keeps only what the picture shows, up to `most_changes`.
class DiagramSink : public AnalysisSink {
 public:
  DiagramSink(SelectionReader read_selection, std::size_t most_changes)
      : read_selection_(std::move(read_selection)), most_changes_(most_changes) {}

  void BeginInput(const InputInfo& info);
  void OnChange(const InterpretedChange& change) override;
  void OnFinding(const Finding& finding) override;
  void OnLineEvent(const LineEvent&) override {}
  void OnCall(const Call& call) override;
  void OnSummary(const Summary&) override {}

  // The selection as read at the first change; nothing before it or when it could not be read
  // (Refusal says why).
  const std::optional<diagram::DiagramSelection>& Selection() const { return selection_; }
  const std::string& Refusal() const { return why_; }
  // The picture of the selection; nothing when it is not there or too full (TooFull).
  std::optional<diagram::Picture> Build() const;
  // What the selection held when it was too full to draw.
  std::optional<diagram::Overfull> TooFull() const;

 private:
  struct Gathered {
    PictureClock clock;
    diagram::PictureCollector collector;
  };
  const Gathered* Holder() const;

  SelectionReader read_selection_;
  std::size_t most_changes_;
  std::optional<diagram::DiagramSelection> selection_;
  std::string why_;
  const InputInfo* info_ = nullptr;
  std::vector<Gathered> inputs_;
  bool fresh_ = false;    // an input has begun and has shown no change yet
  bool ignored_ = false;  // the input's changes are not drawn (a window lies in the first)
};

// Hands each part of the interpretation to two sinks.
class TeeSink : public AnalysisSink {
 public:
  TeeSink(AnalysisSink& first, AnalysisSink& second) : first_(first), second_(second) {}
  void OnChange(const InterpretedChange& change) override {
    first_.OnChange(change);
    second_.OnChange(change);
  }
  void OnFinding(const Finding& finding) override {
    first_.OnFinding(finding);
    second_.OnFinding(finding);
  }
  void OnLineEvent(const LineEvent& event) override {
    first_.OnLineEvent(event);
    second_.OnLineEvent(event);
  }
  void OnCall(const Call& call) override {
    first_.OnCall(call);
    second_.OnCall(call);
  }
  void OnSummary(const Summary& summary) override {
    first_.OnSummary(summary);
    second_.OnSummary(summary);
  }

 private:
  AnalysisSink& first_;
  AnalysisSink& second_;
};

// --format vcd: the changes of one input as a value change dump; the summary closes it.
class VcdOutputWriter : public OutputWriter {
 public:
  VcdOutputWriter(OutputStream& out, diagram::VcdTimescale timescale)
      : OutputWriter(out), timescale_(timescale) {}

  void OnChange(const InterpretedChange& interpreted) override;
  void OnFinding(const Finding&) override {}
  void OnLineEvent(const LineEvent&) override {}
  void OnCall(const Call&) override {}
  void OnSummary(const Summary&) override;

  // Changes the dump left out because the next one came within the same unit of its timescale.
  std::int64_t MergedChanges() const { return writer_ ? writer_->MergedChanges() : 0; }
  // MergedChangesWarning of the dump.
  std::optional<std::string> CompletionWarning() const override;

 private:
  diagram::VcdTimescale timescale_;
  std::optional<PictureClock> clock_;
  std::optional<diagram::VcdWriter> writer_;
  std::int64_t last_ = 0;
};

// The warning for a dump that merged changes closer than its unit, or nothing.
std::optional<std::string> MergedChangesWarning(std::int64_t merged,
                                                diagram::VcdTimescale timescale);

}  // namespace veltrano::analysis
