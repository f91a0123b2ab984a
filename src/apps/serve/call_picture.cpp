// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/call_picture.h"

#include "diagram/drawing.h"
#include "diagram/layout.h"

namespace veltrano::serve {

void CallPictureSink::BeginInput(const analysis::InputInfo& info) {
  info_ = &info;
  if (picture_) picture_->BeginInput(info);
}

void CallPictureSink::Start() {
  // The whole of what it gathers (the call and the line after it), as many changes as a picture
  // of the automatic size holds.
  picture_ = std::make_unique<analysis::DiagramSink>(
      [](const std::chrono::year_month_day&, diagram::Micros, std::string&) {
        return std::optional<diagram::DiagramSelection>(diagram::DiagramSelection{});
      },
      diagram::MostChanges(0));
  picture_->BeginInput(*info_);
  changes_ = 0;
}

void CallPictureSink::OnChange(const analysis::InterpretedChange& change) {
  // A new one for each call, and now and then between calls.
  if (!picture_ || (change.call && change.call != call_) ||
      (!change.call && ++changes_ > kDiagramChangesWithoutCall)) {
    Start();
  }
  call_ = change.call ? change.call : call_;
  picture_->OnChange(change);
}

void CallPictureSink::OnFinding(const analysis::Finding& finding) {
  if (picture_) picture_->OnFinding(finding);
}

void CallPictureSink::OnCall(const analysis::Call& call) {
  if (picture_) picture_->OnCall(call);
}

std::optional<std::string> CallPictureSink::Svg() const {
  if (!picture_) return std::nullopt;
  const std::optional<diagram::Picture> picture = picture_->Build();
  if (!picture) return std::nullopt;
  return diagram::DrawPicture(*picture, diagram::ImageFormat::kSvg);
}

}  // namespace veltrano::serve
