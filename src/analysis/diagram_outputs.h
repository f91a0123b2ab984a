// The interpretation as a picture and as a waveform dump: a sink that gathers the changes,
// findings and calls of one input for a timing diagram, and the output writer of --format vcd.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "analysis/call_analysis.h"
#include "analysis/inputs.h"
#include "analysis/writers.h"
#include "diagram/picture_collector.h"
#include "diagram/renderer.h"
#include "diagram/vcd_writer.h"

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

// Gathers what a diagram shows, for every input analysed.
class DiagramSink : public AnalysisSink {
 public:
  void BeginInput(const InputInfo& info);
  void OnChange(const InterpretedChange& change) override;
  void OnFinding(const Finding& finding) override;
  void OnLineEvent(const LineEvent&) override {}
  void OnCall(const Call& call) override;
  void OnSummary(const Summary&) override {}

  // The picture of the selection: a call is looked for in every input, a window or the whole
  // input in the first. Nothing when it is not there.
  std::optional<diagram::Picture> Build(const diagram::DiagramSelection& selection) const;
  // The first input's date and the picture time of its first change, against which the
  // times of a window are read; nothing before any change.
  std::optional<std::pair<std::chrono::year_month_day, diagram::Micros>> Origin() const;

 private:
  struct Gathered {
    PictureClock clock;
    diagram::Micros first;
    diagram::PictureCollector collector;
  };
  const InputInfo* info_ = nullptr;
  std::vector<Gathered> inputs_;
  bool fresh_ = false;  // an input has begun and has shown no change yet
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
