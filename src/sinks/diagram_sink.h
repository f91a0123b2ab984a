// SPDX-License-Identifier: GPL-3.0-or-later
// --diagram: a sink that gathers the changes, findings and calls of an input for a timing
// diagram.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "diagram/picture_collector.h"
#include "diagram/renderer.h"
#include "sinks/picture_clock.h"
#include "sinks/sink.h"

namespace veltrano::analysis {

// What a diagram is to show, read against the first input once its first change has come (its
// date and the picture time of that change); nothing, with the reason in `why`, when it cannot.
using SelectionReader = std::function<std::optional<diagram::DiagramSelection>(
    const std::chrono::year_month_day& date, diagram::Micros first, std::string& why)>;

// Gathers what a diagram shows: the call asked for, looked for in every input, or a window (or
// the whole input) of the first. It keeps only what the picture shows, up to `most_changes`.
class DiagramSink : public Sink {
 public:
  DiagramSink(SelectionReader read_selection, std::size_t most_changes)
      : read_selection_(std::move(read_selection)), most_changes_(most_changes) {}

  void BeginInput(const InputInfo& info) override;
  void OnChange(const InterpretedChange& change) override;
  void OnFinding(const Finding& finding) override;
  void OnCall(const Call& call) override;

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

}  // namespace veltrano::analysis
