// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/event_stream.h"

#include "sinks/jsonl_writer.h"
#include "text/quoted_text.h"

namespace veltrano::analysis {

// Turns each analysis object into one line of JSON with the trunk's name and passes it to the
// receiver. Findings, line events and calls go through Begin, a Fill function and Hand, while a
// change is written directly as text with the ready-made trunk_json_. BeginInput must come first,
// since the event methods dereference info_.
EventStreamSink::EventStreamSink(std::string_view trunk, Receiver receiver)
    : trunk_(NameText(trunk)), trunk_json_(JsonName(trunk)), receiver_(std::move(receiver)) {}

void EventStreamSink::OnChange(const InterpretedChange& change) {
  // The previous change moved this string away, so clear() is needed to start from a known, empty
  // state.
  text_.clear();
  AppendChangeJson(text_, change, *info_, {}, trunk_json_);
  text_.pop_back();  // the line end
  receiver_("change", std::move(text_), nullptr);
}

void EventStreamSink::OnFinding(const Finding& finding) {
  FillFindingObject(Begin("anomaly"), finding, *info_);
  Hand("anomaly");
}

void EventStreamSink::OnLineEvent(const LineEvent& event) {
  FillLineEventObject(Begin("event"), event, *info_);
  Hand("event");
}

void EventStreamSink::OnCall(const Call& call) {
  FillCallObject(Begin("call"), call, *info_);
  Hand("call");
}

AnalysisJson& EventStreamSink::Begin(std::string_view type) {
  object_ = AnalysisJson::object();
  object_["type"] = type;
  object_["trunk"] = trunk_;
  return object_;
}

void EventStreamSink::Hand(std::string_view type) {
  AddSourceFields(object_, *info_, false, false);
  std::string text;
  AppendJson(text, object_);
  // The pointer is to a member that the next Begin overwrites, so a receiver that keeps the object
  // must copy it.
  receiver_(type, std::move(text), &object_);
}

}  // namespace veltrano::analysis
