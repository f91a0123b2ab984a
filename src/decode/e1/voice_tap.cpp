// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/e1/voice_tap.h"

#include <algorithm>

namespace veltrano::e1 {

void VoiceSlicer::Keep(std::span<const std::uint8_t> octets) {
  octets_.insert(octets_.end(), octets.begin(), octets.end());
}

void VoiceSlicer::Frames(std::int64_t first_bit, std::int64_t count) {
  if (!frames_.empty()) {
    Run& last = frames_.back();
    if (last.first_bit + last.count * kFrameBits == first_bit) {
      last.count += count;
      return;
    }
  }
  frames_.push_back({first_bit, count});
}

std::uint8_t VoiceSlicer::BitsAt(std::int64_t bit) const {
  const std::size_t at = static_cast<std::size_t>((bit >> 3) - base_);
  const int offset = static_cast<int>(bit & 7);
  if (offset == 0) return octets_[at];
  return static_cast<std::uint8_t>((octets_[at] << offset) | (octets_[at + 1] >> (8 - offset)));
}

void VoiceSlicer::Hand(Direction direction, const OctetTimeline& timeline, std::int64_t keep_from,
                       VoiceTap& tap) {
  const std::int64_t end_bit = (base_ + std::ssize(octets_)) * 8;
  while (!frames_.empty()) {
    Run& run = frames_.front();
    // Frames that began before the first octet kept (a tap set in the middle of one) are passed.
    while (run.count != 0 && run.first_bit < base_ * 8) {
      run.first_bit += kFrameBits;
      --run.count;
    }
    if (run.count == 0) {
      frames_.pop_front();
      continue;
    }
    // A frame at a bit offset ends in the octet after its last whole one.
    const std::int64_t tail = (run.first_bit & 7) != 0 ? 8 : 0;
    const std::int64_t whole =
        std::clamp<std::int64_t>((end_bit - tail - run.first_bit) / kFrameBits, 0, run.count);
    if (whole == 0) break;
    for (int channel = 1; channel <= kChannels; ++channel) {
      std::vector<std::uint8_t>& voice = voice_[channel];
      voice.clear();
      const std::int64_t slot_bit = run.first_bit + ChannelTimeslot(channel) * 8;
      for (std::int64_t frame = 0; frame < whole; ++frame) {
        voice.push_back(BitsAt(slot_bit + frame * kFrameBits));
      }
      tap.Voice({channel, direction, timeline.TimeUs(slot_bit >> 3), voice});
    }
    run.first_bit += whole * kFrameBits;
    run.count -= whole;
    if (run.count != 0) break;
    frames_.pop_front();
  }
  Forget(keep_from);
}

void VoiceSlicer::Forget(std::int64_t keep_from) {
  if (!frames_.empty()) keep_from = std::min(keep_from, frames_.front().first_bit >> 3);
  const std::int64_t drop = std::min<std::int64_t>(keep_from - base_, std::ssize(octets_));
  if (drop <= 0) return;
  octets_.erase(octets_.begin(), octets_.begin() + drop);
  base_ += drop;
}

}  // namespace veltrano::e1
