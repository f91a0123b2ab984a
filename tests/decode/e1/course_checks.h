// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of decoded span events against the designed call courses they were generated from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "decode/e1/span.h"
#include "doubles/e1_streams.h"

namespace veltrano::e1 {

// A status byte shown on a channel at a time.
struct Shown {
  std::int64_t time_us;
  std::uint8_t status;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// The status byte of a channel's four bits, as a parallel port presents it (forward a inverted),
// composed here apart from the program's own composition.
inline std::uint8_t StatusOf(const LineBits& bits) {
  const auto bit = [](std::uint8_t abcd, int at) { return (abcd >> at) & 1; };
  return static_cast<std::uint8_t>(((1 - bit(bits.forward, 3)) << 7) | (bit(bits.forward, 2) << 6) |
                                   (bit(bits.backward, 3) << 5) | (bit(bits.backward, 2) << 4));
}

// The channel changes among events, by channel (index 1 to 30).
inline std::vector<std::vector<Shown>> ShownByChannel(const std::vector<Observation>& events,
                                                      std::int64_t minus_us = 0) {
  std::vector<std::vector<Shown>> by_channel(kChannels + 1);
  for (const Observation& event : events) {
    if (event.kind != Observation::Kind::kLineBits) continue;
    by_channel[event.channel].push_back({event.time - minus_us, StatusOf(event.line())});
  }
  return by_channel;
}

// Each designed change is shown once, in order, no earlier than designed (less slack_us: a slip
// takes a frame out of the stream) and at most one multiframe and a frame later; the first shown
// value is the course's value at first_us, when the stream begins.
inline void ExpectCourse(const e1_streams::ChannelCourse& course, const std::vector<Shown>& shown,
                         std::int64_t first_us, std::int64_t slack_us = 0) {
  constexpr std::int64_t kFrameUs = 125;
  std::vector<e1_streams::Change> expected;
  for (const auto& change : course.changes) {
    if (change.at_us < first_us && !expected.empty()) expected.clear();
    if (expected.empty() || expected.back().status != change.status) expected.push_back(change);
  }
  ASSERT_EQ(shown.size(), expected.size()) << "channel " << course.channel;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].status, expected[i].status) << "channel " << course.channel << " #" << i;
    if (i == 0) continue;
    EXPECT_GE(shown[i].time_us, expected[i].at_us - slack_us)
        << "channel " << course.channel << " #" << i;
    EXPECT_LE(shown[i].time_us, expected[i].at_us + 16 * kFrameUs + kFrameUs)
        << "channel " << course.channel << " #" << i;
  }
}

}  // namespace veltrano::e1
