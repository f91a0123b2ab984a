// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's events of a trunk: each object of the analysis as the jsonl output gives it
// (change, anomaly, event, call), with the trunk's name as its field "trunk" after its "type",
// built once from the analysis' struct and handed on as one line of JSON (no line end). A
// change is written straight into text; the other objects are handed on as values too, for what
// keeps them (a trunk's recent calls, its last finding).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sinks/analysis_json.h"
#include "sinks/sink.h"

namespace veltrano::analysis {

class EventStreamSink : public Sink {
 public:
  // Each event: its type, its text, and its object (nullptr for a change).
  using Receiver =
      std::function<void(std::string_view type, std::string text, const AnalysisJson* object)>;
  // trunk: the trunk's name, carried as NameText gives it.
  EventStreamSink(std::string_view trunk, Receiver receiver);

  void BeginInput(const InputInfo& info) override { info_ = &info; }
  void OnChange(const InterpretedChange& change) override;
  void OnFinding(const Finding& finding) override;
  void OnLineEvent(const LineEvent& event) override;
  void OnCall(const Call& call) override;

 private:
  // The object begun with its type and the trunk, for the fields of its kind to follow.
  AnalysisJson& Begin(std::string_view type);
  // The object with the fields of a span's channel after its own, handed on.
  void Hand(std::string_view type);

  std::string trunk_;  // NameText of the trunk's name
  std::string trunk_json_;
  Receiver receiver_;
  const InputInfo* info_ = nullptr;
  AnalysisJson object_;
  std::string text_;
};

}  // namespace veltrano::analysis
