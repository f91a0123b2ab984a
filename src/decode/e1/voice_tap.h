// SPDX-License-Identifier: GPL-3.0-or-later
// The voice of a span's channels for what listens to the speech path (the tone detectors of a
// register signalling): each channel's octets as one direction carried them in its timeslot, one
// a frame (8000 a second), as on the line (A-law), with the time of the first.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "decode/e1/frame_rules.h"
#include "decode/e1/octet_timeline.h"
#include "decode/e1/receiver.h"
#include "decode/e1/span.h"

namespace veltrano::e1 {

struct VoiceOctets {
  int channel = 0;  // 1 to 30
  Direction direction = Direction::kForward;
  std::int64_t time_us = 0;              // of the first octet
  std::span<const std::uint8_t> octets;  // of frames one after another
};

class VoiceTap {
 public:
  virtual ~VoiceTap() = default;
  // The next octets of a channel in a direction; for each, they follow on from the ones before
  // unless the receiver lost the frames between.
  virtual void Voice(const VoiceOctets& voice) = 0;
};

// The timeslot of a channel: channels 1 to 15 in timeslots 1 to 15, 16 to 30 in 17 to 31.
constexpr int ChannelTimeslot(int channel) {
  return channel < kSignallingTimeslot ? channel : channel + 1;
}

// One direction's frames cut into its channels' octets: keeps the octets fed to the receiver
// until the frames it takes (as its FrameTap) have been handed on.
class VoiceSlicer : public FrameTap {
 public:
  // The stream octet that the first octets kept will be.
  explicit VoiceSlicer(std::int64_t first_octet = 0) : base_(first_octet) {}
  // The next octets of the stream, as they are fed to the receiver.
  void Keep(std::span<const std::uint8_t> octets);
  void Frames(std::int64_t first_bit, std::int64_t count) override;
  // Hands the octets of every whole frame taken so far to tap, timed by timeline, and forgets the
  // octets before keep_from (the receiver's position) that no frame still needs.
  void Hand(Direction direction, const OctetTimeline& timeline, std::int64_t keep_from,
            VoiceTap& tap);

 private:
  struct Run {
    std::int64_t first_bit;
    std::int64_t count;
  };
  std::uint8_t BitsAt(std::int64_t bit) const;
  void Forget(std::int64_t keep_from);

  std::vector<std::uint8_t> octets_;  // the stream from base_ on
  std::int64_t base_ = 0;
  std::deque<Run> frames_;  // taken, not yet handed on
  std::array<std::vector<std::uint8_t>, kChannels + 1> voice_;
};

}  // namespace veltrano::e1
