// SPDX-License-Identifier: GPL-3.0-or-later
// A followed trunk's picture: a sink that keeps the timing diagram of the call in progress or
// the last one (a picture begun anew at each call, and now and then between calls), drawn on
// demand.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sinks/diagram_sink.h"
#include "sinks/sink.h"

namespace veltrano::serve {

// A picture of the line between calls is begun anew after so many changes without a call.
inline constexpr int kDiagramChangesWithoutCall = 500;

class CallPictureSink : public analysis::Sink {
 public:
  void BeginInput(const analysis::InputInfo& info) override;
  void OnChange(const analysis::InterpretedChange& change) override;
  void OnFinding(const analysis::Finding& finding) override;
  void OnCall(const analysis::Call& call) override;

  // The picture as SVG; nothing before any change.
  std::optional<std::string> Svg() const;

 private:
  void Start();

  const analysis::InputInfo* info_ = nullptr;
  std::unique_ptr<analysis::DiagramSink> picture_;
  int changes_ = 0;  // since the picture began, between calls
  std::optional<int> call_;
};

}  // namespace veltrano::serve
