// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/logic_changes.h"

#include <algorithm>

#include "platform/process/precise_clock.h"

namespace veltrano {
namespace {

// Bits of a sample that SampleReader can read: the first eight bytes.
constexpr unsigned kReadableBits = 64;
// Multiplying a byte by this repeats it in all eight bytes: 0x05 becomes 0x0505050505050505.
constexpr std::uint64_t kEveryByte = 0x0101'0101'0101'0101ULL;

}  // namespace

ChannelMapping SessionFileMapping(const LogicLayout& layout) {
  ChannelMapping mapping;
  // All four names or none: a file that lacks even one of them gets the default channels for every
  // line.
  const bool written_here =
      std::all_of(kLineChannelNames.begin(), kLineChannelNames.end(), [&](std::string_view name) {
        return std::find(layout.names.begin(), layout.names.end(), name) != layout.names.end();
      });
  for (std::size_t i = 0; i < kSignallingLineCount; ++i) {
    mapping.channels[i] = written_here ? kLineChannelNames[i] : kDefaultDeviceChannels[i];
  }
  return mapping;
}

LineLevels LevelsOfStatusByte(std::uint8_t status) {
  // Forward A is the one line whose status bit is inverted: a 0 bit means the level is high.
  return {.forward_a = ((status >> kForwardABit) & 1) == 0,
          .forward_b = ((status >> kForwardBBit) & 1) != 0,
          .backward_a = ((status >> kBackwardABit) & 1) != 0,
          .backward_b = ((status >> kBackwardBBit) & 1) != 0};
}

SampleReader::SampleReader(const ChannelMapping& mapping, const LogicLayout& layout)
    : invert_(mapping.invert) {
  for (std::size_t line = 0; line < kSignallingLineCount; ++line) {
    const auto found = std::find(layout.names.begin(), layout.names.end(), mapping.channels[line]);
    if (mapping.channels[line].empty() || found == layout.names.end()) {
      throw LogicError("no logic channel \"" + mapping.channels[line] + "\"; there are " +
                       ChannelNameList(layout.names));
    }
    // A channel's place in the layout's names is also its bit in a sample.
    const auto bit = static_cast<unsigned>(found - layout.names.begin());
    if (bit >= kReadableBits) {
      throw LogicError("the logic channel \"" + mapping.channels[line] +
                       "\" lies beyond the first 64");
    }
    bits_[line] = bit;
    mask_ |= std::uint64_t{1} << bit;
  }
  // Works out the status byte for all 16 combinations once, so that StatusOf only looks it up.
  // With invert_ set, entry 0001 has forward A low and the other three high.
  for (unsigned levels = 0; levels < status_of_levels_.size(); ++levels) {
    auto level = [&](unsigned line) { return (((levels >> line) & 1) != 0) != invert_; };
    status_of_levels_[levels] = ComposeStatusByte({.forward_a = level(0),
                                                   .forward_b = level(1),
                                                   .backward_a = level(2),
                                                   .backward_b = level(3)});
  }
}

std::uint8_t SampleReader::StatusOf(const std::uint8_t* sample, unsigned unitsize) const {
  const std::uint64_t raw = Raw(sample, unitsize);
  unsigned levels = 0;
  for (unsigned line = 0; line < kSignallingLineCount; ++line) {
    levels |= static_cast<unsigned>((raw >> bits_[line]) & 1) << line;
  }
  return status_of_levels_[levels];
}

// Compares whole words, so it stops at the start of the word that holds a difference, or where
// fewer than eight samples remain; Scan then checks singly. From index 1 with a change at 12, it
// passes 1 to 8 and returns 9. Channels outside the mask are ignored.
std::size_t SampleReader::SkipStill(const std::uint8_t* samples, std::size_t i,
                                    std::size_t count) const {
  const std::uint64_t still = (last_raw_ & 0xFF) * kEveryByte;
  const std::uint64_t mask = (mask_ & 0xFF) * kEveryByte;
  while (i + sizeof(std::uint64_t) <= count) {
    std::uint64_t word = 0;
    std::memcpy(&word, samples + i, sizeof word);
    if (((word ^ still) & mask) != 0) break;
    i += sizeof word;
  }
  return i;
}

// Whole seconds are split off so that the product with a million stays small for long recordings.
// At 3 samples a second, index 4 is 1 s and one sample: 1,000,000 + (1,000,000 + 1) / 3 =
// 1,333,333. The rate must not be 0.
std::int64_t SampleMicroseconds(std::uint64_t index, std::uint64_t samplerate) {
  const std::uint64_t whole = index / samplerate;
  const std::uint64_t part = index % samplerate;
  const auto per_second = static_cast<std::uint64_t>(kMicrosecondsPerSecond);
  return static_cast<std::int64_t>(whole * per_second +
                                   (part * per_second + samplerate / 2) / samplerate);
}

std::uint64_t SampleIndexOf(std::int64_t microseconds, std::uint64_t samplerate) {
  // Times before the first sample count as 0, as a negative value would become huge when made
  // unsigned.
  const auto time = static_cast<std::uint64_t>(std::max<std::int64_t>(microseconds, 0));
  const auto per_second = static_cast<std::uint64_t>(kMicrosecondsPerSecond);
  const std::uint64_t whole = time / per_second;
  const std::uint64_t part = time % per_second;
  // Adding half a second's worth of microseconds rounds to the nearest: at rate 3, 1,333,333 gives
  // 3 + (999,999 + 500,000) / 1,000,000 = 4.
  return whole * samplerate + (part * samplerate + per_second / 2) / per_second;
}

}  // namespace veltrano
