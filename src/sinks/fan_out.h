// SPDX-License-Identifier: GPL-3.0-or-later
// Several sinks as one: each part of the interpretation goes to every sink, in the order they
// were added.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sinks/sink.h"

namespace veltrano::analysis {

class FanOut : public Sink {
 public:
  FanOut() = default;
  FanOut(std::initializer_list<Sink*> sinks) : sinks_(sinks) {}
  void Add(Sink& sink) { sinks_.push_back(&sink); }

  void BeginInput(const InputInfo& info) override {
    for (Sink* sink : sinks_) sink->BeginInput(info);
  }
  void OnChange(const InterpretedChange& change) override {
    for (Sink* sink : sinks_) sink->OnChange(change);
  }
  void OnFinding(const Finding& finding) override {
    for (Sink* sink : sinks_) sink->OnFinding(finding);
  }
  void OnLineEvent(const LineEvent& event) override {
    for (Sink* sink : sinks_) sink->OnLineEvent(event);
  }
  void OnCall(const Call& call) override {
    for (Sink* sink : sinks_) sink->OnCall(call);
  }
  void OnSummary(const Summary& summary) override {
    for (Sink* sink : sinks_) sink->OnSummary(summary);
  }
  void Flush() override {
    for (Sink* sink : sinks_) sink->Flush();
  }
  // The first sink's warning that there is.
  std::optional<std::string> CompletionWarning() const override {
    for (const Sink* sink : sinks_) {
      if (auto warning = sink->CompletionWarning()) return warning;
    }
    return std::nullopt;
  }

 private:
  std::vector<Sink*> sinks_;
};

}  // namespace veltrano::analysis
