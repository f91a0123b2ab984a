// SPDX-License-Identifier: GPL-3.0-or-later
// What a decoded span hands on: observations of its channels' line bits with all four CAS bits
// of both directions, and its alarms as alarm observations of the whole span.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "decode/e1/span_decoder.h"
#include "doubles/e1_streams.h"

namespace veltrano::e1 {
namespace {

using e1_streams::BuildDirection;
using e1_streams::Impairments;

TEST(SpanObservations, ChannelsCarryTheirCAndDBitsAndAlarmsAreObservationsOfTheSpan) {
  constexpr std::int64_t kFrames = 3 * 8000;  // 3 s of the designed calls
  const std::vector<std::uint8_t> forward =
      BuildDirection(e1_streams::DesignedCalls(), Direction::kForward, kFrames);
  const std::vector<std::uint8_t> backward =
      BuildDirection(e1_streams::DesignedCalls(), Direction::kBackward, kFrames,
                     Impairments{.ais_frames = {{10'000, 14'000}}});
  SpanDecoder decoder;
  decoder.Feed(Direction::kForward, forward, 0);
  decoder.Feed(Direction::kBackward, backward, 0);
  std::vector<Observation> out;
  decoder.Release(out, true);

  int lines = 0;
  std::vector<AlarmChange> ais;
  for (const Observation& o : out) {
    if (o.kind == Observation::Kind::kLineBits) {
      ++lines;
      EXPECT_GE(o.channel, 1);
      EXPECT_LE(o.channel, kChannels);
      EXPECT_EQ(o.line().known, kCasAll);
      // The generator sends c d = 0 1 with every abcd, as G.704 has it where they are unused.
      EXPECT_EQ(o.line().forward & (kCasC | kCasD), e1_streams::kCdBits);
      EXPECT_EQ(o.line().backward & (kCasC | kCasD), e1_streams::kCdBits);
    } else {
      ASSERT_EQ(o.kind, Observation::Kind::kAlarm);
      EXPECT_EQ(o.channel, 0);
      if (o.alarm().which == AlarmKind::kAis) ais.push_back(o.alarm());
    }
  }
  EXPECT_GT(lines, 30);  // every channel's first bits, and the calls' changes
  EXPECT_EQ(ais, (std::vector<AlarmChange>{{AlarmKind::kAis, Direction::kBackward, 1},
                                           {AlarmKind::kAis, Direction::kBackward, 0}}));
}

}  // namespace
}  // namespace veltrano::e1
