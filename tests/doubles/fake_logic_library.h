// SPDX-License-Identifier: GPL-3.0-or-later
// Test doubles of libsigrok's side (platform/sigrok/logic_session.h): an acquisition whose
// samples the test hands on itself, on the test's own thread, and a library that opens it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sigrok/logic_session.h"

namespace veltrano {

class FakeLogicAcquisition : public LogicAcquisition {
 public:
  explicit FakeLogicAcquisition(LogicLayout layout) : layout_(std::move(layout)) {}
  const LogicLayout& layout() const override { return layout_; }
  void Start(LogicSink& sink) override {
    if (refuse_start_) throw LogicError("the acquisition does not start");
    sink_ = &sink;
  }
  void Stop() override {
    sink_ = nullptr;
    *stopped_ = true;
  }

  // What the device gives: samples of one byte each, and its end (unplugged).
  void Give(std::vector<std::uint8_t> samples) {
    if (sink_ != nullptr) sink_->Samples(samples, 1);
  }
  void Unplug() {
    if (sink_ != nullptr) sink_->End();
  }
  void set_refuse_start(bool refuse) { refuse_start_ = refuse; }
  bool started() const { return sink_ != nullptr; }
  // Whether Stop was called; it outlives the acquisition.
  std::shared_ptr<const bool> stopped() const { return stopped_; }

 private:
  LogicLayout layout_;
  LogicSink* sink_ = nullptr;
  bool refuse_start_ = false;
  std::shared_ptr<bool> stopped_ = std::make_shared<bool>(false);
};

// Eight logic channels D0 to D7 at a rate.
inline LogicLayout EightChannels(std::uint64_t samplerate) {
  LogicLayout layout;
  for (int i = 0; i < 8; ++i) layout.names.push_back("D" + std::to_string(i));
  layout.samplerate = samplerate;
  return layout;
}

}  // namespace veltrano
