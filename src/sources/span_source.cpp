// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/span_source.h"

#include <deque>
#include <optional>
#include <span>
#include <variant>

#include "decode/e1/flow_discovery.h"
#include "decode/e1/pseudowire_pair.h"
#include "decode/e1/span_decoder.h"
#include "formats/span_events.h"

namespace veltrano {
namespace {

using e1::Direction;

constexpr std::size_t kRawChunkOctets = 64 * 1024;
constexpr int kPacketsPerRead = 512;

std::string PortName(std::uint16_t port) { return "UDP port " + std::to_string(port); }

// A file that cannot be opened refuses the source as a capture does.
std::unique_ptr<OctetFile> OpenOctetFile(OctetFileOpener& files, const std::string& path) {
  try {
    return files.Open(path);
  } catch (const InputError& error) {
    throw CaptureError(error.what());
  }
}

// Two raw files.
class E1RawSource : public SpanSource {
 public:
  E1RawSource(std::unique_ptr<OctetFile> forward, std::unique_ptr<OctetFile> backward,
              std::int64_t start_us)
      : start_ns_(start_us * 1000), buffer_(kRawChunkOctets) {
    files_[0] = std::move(forward);
    files_[1] = std::move(backward);
  }

  bool Read(std::vector<Observation>& out) override {
    bool any = false;
    for (int d = 0; d < e1::kDirections; ++d) {
      if (ended_[d]) continue;
      const std::size_t got = ReadFile(d);
      if (got == 0) {
        ended_[d] = true;
        continue;
      }
      any = true;
      const Direction direction = static_cast<Direction>(d);
      const bool first = decoder_.receiver(direction).octets_fed() == 0;
      decoder_.Feed(direction, std::span(buffer_).first(got),
                    first ? std::optional<std::int64_t>(start_ns_) : std::nullopt);
    }
    decoder_.Release(out, !any);
    return any;
  }

  void SetVoiceTap(e1::VoiceTap* tap) override { decoder_.SetVoiceTap(tap); }

  // A file that cannot be read fails the source as a capture does.
  std::size_t ReadFile(int d) {
    try {
      return files_[d]->Read(buffer_);
    } catch (const InputError& error) {
      throw CaptureError(error.what());
    }
  }

  // Decodes the first second of both directions: each must show E1 frames.
  void Check(const E1RawSetting& raw, std::vector<Observation>& early) {
    while (decoder_.receiver(Direction::kForward).octets_fed() < kSpanCheckOctets ||
           decoder_.receiver(Direction::kBackward).octets_fed() < kSpanCheckOctets) {
      if (!Read(early)) break;
    }
    const std::string* names[2] = {&raw.forward, &raw.backward};
    for (int d = 0; d < e1::kDirections; ++d) {
      const e1::Receiver& receiver = decoder_.receiver(static_cast<Direction>(d));
      if (receiver.octets_fed() == 0) throw CaptureError(*names[d] + ": empty");
      if (receiver.alignments() == 0) {
        throw CaptureError(*names[d] + ": no E1 frames (no frame alignment signal in its first " +
                           "second)");
      }
    }
  }

 private:
  std::int64_t start_ns_;
  std::unique_ptr<OctetFile> files_[2];
  bool ended_[2] = {false, false};
  std::vector<std::uint8_t> buffer_;
  e1::SpanDecoder decoder_;
};

// A capture of two pseudowires.
class SatopSource : public SpanSource {
 public:
  SatopSource(std::unique_ptr<PacketCapture> capture, std::string name)
      : capture_(std::move(capture)), name_(std::move(name)) {}

  // Finds the ports when they are not given, and checks that both directions carry E1.
  void Start(const SatopSetting& setting, std::vector<Observation>& early) {
    if (setting.forward_port == 0) {
      Discover();
    } else {
      pair_.emplace(setting.forward_port, setting.backward_port);
    }
    if (setting.live) return;
    while (Octets(0) < kSpanCheckOctets || Octets(1) < kSpanCheckOctets) {
      if (!Read(early)) break;
    }
    for (int d = 0; d < e1::kDirections; ++d) {
      const Direction direction = static_cast<Direction>(d);
      const e1::Receiver& receiver = decoder_.receiver(direction);
      const std::string what = name_ + ": the " + std::string(DirectionName(direction)) +
                               " pseudowire (" + PortName(pair_->port(direction)) + ")";
      if (receiver.octets_fed() == 0) throw CaptureError(what + " has no SAToP packets");
      if (receiver.alignments() == 0) {
        throw CaptureError(what + " carries no E1 frames (no frame alignment signal in its first " +
                           "second)");
      }
    }
  }

  bool Read(std::vector<Observation>& out) override {
    for (int n = 0; n < kPacketsPerRead; ++n) {
      if (!held_.empty()) {
        Held packet = std::move(held_.front());
        held_.pop_front();
        pair_->Take(packet.bytes, capture_->link_type(), packet.time_us, decoder_);
        continue;
      }
      CapturedPacket packet;
      const PacketCapture::Status status = capture_->Next(packet);
      if (status == PacketCapture::Status::kIdle) break;
      if (status == PacketCapture::Status::kEnd) {
        pair_->Finish(decoder_);
        decoder_.Release(out, true);
        return false;
      }
      pair_->Take(packet.bytes, capture_->link_type(), packet.time_us, decoder_);
    }
    decoder_.Release(out, false);
    return true;
  }

  std::string notice() const override { return notice_; }
  void SetVoiceTap(e1::VoiceTap* tap) override { decoder_.SetVoiceTap(tap); }

 private:
  struct Held {
    std::int64_t time_us;
    std::vector<std::uint8_t> bytes;
  };

  std::int64_t Octets(int d) const {
    return decoder_.receiver(static_cast<Direction>(d)).octets_fed();
  }

  // Reads the first packets, kept to be decoded after, until the pair is known.
  void Discover() {
    e1::FlowDiscovery discovery;
    while (!discovery.complete()) {
      CapturedPacket packet;
      const PacketCapture::Status status = capture_->Next(packet);
      if (status == PacketCapture::Status::kEnd) break;
      if (status == PacketCapture::Status::kIdle) continue;
      held_.push_back({packet.time_us, {packet.bytes.begin(), packet.bytes.end()}});
      discovery.Take(held_.back().bytes, capture_->link_type());
    }
    const auto result = discovery.Result();
    if (const std::string* fault = std::get_if<std::string>(&result)) {
      throw CaptureError(name_ + ": " + *fault);
    }
    const auto& pair = std::get<e1::FlowDiscovery::Pair>(result);
    pair_.emplace(pair.forward_port, pair.backward_port);
    notice_ = name_ + ": forward is " + PortName(pair.forward_port) + " (the lower), backward " +
              PortName(pair.backward_port);
  }

  std::unique_ptr<PacketCapture> capture_;
  std::string name_;
  std::string notice_;
  std::deque<Held> held_;
  std::optional<e1::PseudowirePair> pair_;
  e1::SpanDecoder decoder_;
};

// A source whose first events were read while it was checked.
class CheckedSource : public SpanSource {
 public:
  CheckedSource(std::unique_ptr<SpanSource> source, std::vector<Observation> early)
      : source_(std::move(source)), early_(std::move(early)) {}
  bool Read(std::vector<Observation>& out) override {
    if (!early_.empty()) {
      out.insert(out.end(), early_.begin(), early_.end());
      early_.clear();
      early_.shrink_to_fit();
      return true;
    }
    return source_->Read(out);
  }
  std::string notice() const override { return source_->notice(); }
  void SetVoiceTap(e1::VoiceTap* tap) override { source_->SetVoiceTap(tap); }

 private:
  std::unique_ptr<SpanSource> source_;
  std::vector<Observation> early_;
};

}  // namespace

std::unique_ptr<SpanSource> OpenSpanSource(const SpanSetting& span, std::string_view value,
                                           SpanOpeners openers) {
  (void)value;
  std::vector<Observation> early;
  if (const auto* raw = std::get_if<E1RawSetting>(&span.source)) {
    std::unique_ptr<OctetFile> forward = OpenOctetFile(openers.files, raw->forward);
    std::unique_ptr<OctetFile> backward = OpenOctetFile(openers.files, raw->backward);
    const std::int64_t start_us = raw->start ? *ParseLocalDateTime(*raw->start)
                                             : forward->modified_us() - forward->size() *
                                                                            e1::kFrameNanoseconds /
                                                                            e1::kFrameOctets / 1000;
    auto source = std::make_unique<E1RawSource>(std::move(forward), std::move(backward), start_us);
    source->Check(*raw, early);
    return std::make_unique<CheckedSource>(std::move(source), std::move(early));
  }
  const auto& satop = std::get<SatopSetting>(span.source);
  std::unique_ptr<PacketCapture> capture;
  std::string name = satop.capture;
  if (satop.live) {
    std::string filter = "udp";
    if (satop.forward_port != 0) {
      filter = "udp and (dst port " + std::to_string(satop.forward_port) + " or dst port " +
               std::to_string(satop.backward_port) + ")";
    }
    capture = openers.captures.OpenLive(satop.capture, filter);
    name = "interface " + satop.capture;
  } else {
    capture = openers.captures.OpenFile(satop.capture);
  }
  auto source = std::make_unique<SatopSource>(std::move(capture), name);
  source->Start(satop, early);
  return std::make_unique<CheckedSource>(std::move(source), std::move(early));
}

}  // namespace veltrano
