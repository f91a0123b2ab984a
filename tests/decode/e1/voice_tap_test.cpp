// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/e1/voice_tap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "decode/e1/frame_rules.h"
#include "decode/e1/span.h"
#include "decode/e1/span_decoder.h"
#include "doubles/e1_streams.h"
#include "formats/span_events.h"

namespace veltrano::e1 {
namespace {

using e1_streams::BuildDirection;
using e1_streams::ChannelCourse;
using e1_streams::Impairments;

constexpr std::int64_t kFrames = 2000;
constexpr std::int64_t kStartUs = 1'700'000'000'000'000;

// A voice octet that differs by channel, direction and frame, so that a slot taken for another,
// a frame dropped or a direction swapped shows.
std::uint8_t Voice(int channel, Direction direction, std::int64_t frame) {
  const int d = direction == Direction::kForward ? 0 : 101;
  return static_cast<std::uint8_t>(channel * 37 + d + frame * 3);
}

struct Heard {
  std::vector<std::uint8_t> octets;
  std::vector<std::pair<std::int64_t, std::size_t>> times;  // the time of each call, its first
};

class Recorder : public VoiceTap {
 public:
  void Voice(const VoiceOctets& voice) override {
    Heard& heard = heard_[{voice.direction, voice.channel}];
    heard.times.emplace_back(voice.time_us, heard.octets.size());
    heard.octets.insert(heard.octets.end(), voice.octets.begin(), voice.octets.end());
  }
  const Heard& Of(Direction direction, int channel) { return heard_[{direction, channel}]; }
  std::size_t channels() const { return heard_.size(); }

 private:
  std::map<std::pair<Direction, int>, Heard> heard_;
};

std::vector<ChannelCourse> Voiced(std::vector<int> channels) {
  std::vector<ChannelCourse> courses;
  for (int channel : channels) {
    courses.push_back({.channel = channel, .voice = [channel](Direction d, std::int64_t frame) {
                         return Voice(channel, d, frame);
                       }});
  }
  return courses;
}

// Both directions fed in pieces of piece octets, the forward one from kStartUs.
std::vector<Observation> Decode(SpanDecoder& decoder, const std::vector<std::uint8_t>& forward,
                                const std::vector<std::uint8_t>& backward, std::size_t piece) {
  std::vector<Observation> events;
  const std::vector<std::uint8_t>* streams[2] = {&forward, &backward};
  for (std::size_t at = 0; at < std::max(forward.size(), backward.size()); at += piece) {
    for (int d = 0; d < kDirections; ++d) {
      const std::vector<std::uint8_t>& octets = *streams[d];
      if (at >= octets.size()) continue;
      decoder.Feed(static_cast<Direction>(d),
                   std::span(octets).subspan(at, std::min(piece, octets.size() - at)),
                   at == 0 ? std::optional<std::int64_t>(kStartUs * 1000) : std::nullopt);
    }
    decoder.Release(events, false);
  }
  decoder.Release(events, true);
  return events;
}

// Every voiced channel's octets reach the tap as generated, frame after frame, in both
// directions (the backward one three bits off the octets), whatever the pieces fed, each timed
// at the first octet's place on the line.
class VoiceTapPieces : public testing::TestWithParam<std::size_t> {};

TEST_P(VoiceTapPieces, ChannelOctetsAsGenerated) {
  const std::vector<ChannelCourse> courses = Voiced({1, 2, 15, 16, 17, 30});
  const std::vector<std::uint8_t> forward = BuildDirection(courses, Direction::kForward, kFrames);
  const std::vector<std::uint8_t> backward =
      BuildDirection(courses, Direction::kBackward, kFrames, Impairments{.start_bit = 3});
  SpanDecoder decoder;
  Recorder tap;
  decoder.SetVoiceTap(&tap);
  Decode(decoder, forward, backward, GetParam());

  EXPECT_EQ(tap.channels(), 2u * kChannels);  // the others are heard too
  for (const ChannelCourse& course : courses) {
    for (Direction direction : {Direction::kForward, Direction::kBackward}) {
      SCOPED_TRACE(testing::Message()
                   << "channel " << course.channel << " " << DirectionName(direction));
      const Heard& heard = tap.Of(direction, course.channel);
      // The backward stream lost its first bits: its frame 0 is cut, and the frames are found
      // at the next alignment signal, frame 2's.
      const std::int64_t first_frame = direction == Direction::kForward ? 0 : 2;
      ASSERT_GE(std::ssize(heard.octets), kFrames - first_frame - 2);
      for (std::size_t i = 0; i < heard.octets.size(); ++i) {
        ASSERT_EQ(heard.octets[i],
                  Voice(course.channel, direction, first_frame + static_cast<std::int64_t>(i)))
            << "octet " << i;
      }
      if (direction == Direction::kForward) {
        // Octet i of the channel is its timeslot of frame i, 125 µs a frame, 3.90625 µs a slot.
        const int slot = ChannelTimeslot(course.channel);
        for (const auto& [time_us, index] : heard.times) {
          const std::int64_t octet = static_cast<std::int64_t>(index) * kFrameOctets + slot;
          EXPECT_EQ(time_us, kStartUs + octet * kFrameNanoseconds / kFrameOctets / 1000);
        }
      }
    }
  }
  // An unvoiced channel carries the idle pattern.
  const Heard& idle = tap.Of(Direction::kForward, 5);
  EXPECT_TRUE(std::all_of(idle.octets.begin(), idle.octets.end(),
                          [](std::uint8_t octet) { return octet == e1_streams::kSpeechOctet; }));
}

INSTANTIATE_TEST_SUITE_P(Pieces, VoiceTapPieces, testing::Values(40000, 4096, 1000, 77, 1));

// Listening changes nothing of what the span decodes.
TEST(VoiceTapTest, DecodedEventsAreTheSameWithAndWithoutTap) {
  std::vector<ChannelCourse> courses = e1_streams::DesignedCalls();
  for (ChannelCourse& course : courses) {
    const int channel = course.channel;
    course.voice = [channel](Direction d, std::int64_t frame) { return Voice(channel, d, frame); };
  }
  const std::int64_t frames = 8 * 8000;
  const std::vector<std::uint8_t> forward = BuildDirection(courses, Direction::kForward, frames);
  const std::vector<std::uint8_t> backward = BuildDirection(
      courses, Direction::kBackward, frames,
      Impairments{.start_bit = 5, .slip_frames = {900}, .ais_frames = {{20000, 24000}}});
  SpanDecoder plain;
  const std::vector<Observation> expected = Decode(plain, forward, backward, 4096);
  SpanDecoder tapped;
  Recorder tap;
  tapped.SetVoiceTap(&tap);
  EXPECT_EQ(Decode(tapped, forward, backward, 4096), expected);
  EXPECT_FALSE(expected.empty());
  EXPECT_FALSE(tap.Of(Direction::kBackward, 1).octets.empty());
}

// A tap set part way hears only the frames from then on, in order.
TEST(VoiceTapTest, TapSetLaterHearsTheFramesFromThen) {
  const std::vector<ChannelCourse> courses = Voiced({7});
  const std::vector<std::uint8_t> forward = BuildDirection(courses, Direction::kForward, kFrames);
  SpanDecoder decoder;
  const std::size_t half = 1000 * kFrameOctets + 5;
  decoder.Feed(Direction::kForward, std::span(forward).first(half), kStartUs * 1000);
  Recorder tap;
  decoder.SetVoiceTap(&tap);
  decoder.Feed(Direction::kForward, std::span(forward).subspan(half), std::nullopt);
  const Heard& heard = tap.Of(Direction::kForward, 7);
  ASSERT_FALSE(heard.octets.empty());
  // The first frame wholly after the tap was set is frame 1001.
  for (std::size_t i = 0; i < heard.octets.size(); ++i) {
    ASSERT_EQ(heard.octets[i], Voice(7, Direction::kForward, 1001 + static_cast<std::int64_t>(i)))
        << "octet " << i;
  }
}

}  // namespace
}  // namespace veltrano::e1
