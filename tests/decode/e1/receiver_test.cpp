// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/e1/receiver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/line_code.h"
#include "decode/e1/course_checks.h"
#include "decode/e1/span.h"
#include "doubles/e1_streams.h"
#include "formats/span_events.h"
#include "formats/trace.h"

namespace veltrano::e1 {
namespace {

using e1_streams::BuildDirection;
using e1_streams::ChannelCourse;
using e1_streams::Impairments;

constexpr std::int64_t kFrameUs = 125;

std::vector<ReceiverEvent> Decode(const std::vector<std::uint8_t>& octets, std::size_t piece = 0) {
  Receiver receiver;
  std::vector<ReceiverEvent> events;
  if (piece == 0) piece = octets.size();
  for (std::size_t at = 0; at < octets.size(); at += piece) {
    const std::size_t size = std::min(piece, octets.size() - at);
    receiver.Feed(std::span(octets).subspan(at, size), events);
  }
  return events;
}

std::vector<ReceiverEvent> Alarms(const std::vector<ReceiverEvent>& events) {
  std::vector<ReceiverEvent> alarms;
  for (const ReceiverEvent& event : events) {
    if (event.kind == ReceiverEvent::Kind::kAlarm) alarms.push_back(event);
  }
  return alarms;
}

ReceiverEvent AlarmAt(Alarm alarm, bool active, std::int64_t octet) {
  ReceiverEvent event;
  event.kind = ReceiverEvent::Kind::kAlarm;
  event.octet = octet;
  event.alarm = alarm;
  event.active = active;
  return event;
}

// The status bytes of channel over time, from both directions' events.
std::vector<std::vector<Shown>> JoinDirections(const std::vector<std::uint8_t>& forward,
                                               const std::vector<std::uint8_t>& backward,
                                               std::int64_t first_octet) {
  std::vector<ReceiverEvent> f = Decode(forward);
  std::vector<ReceiverEvent> b = Decode(backward);
  // Both directions on one scale, in time order.
  struct Timed {
    std::int64_t time;
    Direction direction;
    ReceiverEvent event;
  };
  std::vector<Timed> all;
  for (const auto& e : f)
    all.push_back({(e.octet + first_octet) * kFrameUs / 32, Direction::kForward, e});
  for (const auto& e : b)
    all.push_back({(e.octet + first_octet) * kFrameUs / 32, Direction::kBackward, e});
  std::stable_sort(all.begin(), all.end(),
                   [](const Timed& x, const Timed& y) { return x.time < y.time; });
  SpanChannels span;
  std::vector<Observation> changes;
  for (const Timed& t : all) span.Take(t.direction, t.event, t.time, changes);
  return ShownByChannel(changes);
}

std::vector<ChannelCourse> DesignedCalls() { return e1_streams::DesignedCalls(); }
constexpr std::int64_t kCallFrames = e1_streams::kDesignedCallFrames;

TEST(ReceiverTest, FindsTheFramesAtEveryOctetAndBitAndGivesEveryChangeOnce) {
  // Every start with short calls of their own on three channels (a second of span), and the
  // designed calls in full at one start.
  const std::vector<ChannelCourse> short_calls = {
      {1,
       {{0, 0x20},
        {40'000, 0xA0},
        {60'000, 0xB0},
        {300'000, 0x90},
        {500'000, 0xB0},
        {600'000, 0x30}}},
      {16, {{0, 0x20}, {100'000, 0xA0}, {110'000, 0xB0}, {900'000, 0x30}, {950'000, 0x20}}},
      {30, {{0, 0x20}, {40'000, 0xA0}, {60'000, 0xB0}, {90'000, 0x30}, {95'000, 0x20}}}};
  struct Start {
    std::int64_t octet;
    int bit;
  };
  std::vector<Start> starts;
  for (const std::int64_t octet : {0, 1, 16, 31, 517}) {
    for (int bit = 0; bit < 8; ++bit) starts.push_back({octet, bit});
  }
  for (const Start& at : starts) {
    const std::int64_t start_octet = at.octet;
    const int start_bit = at.bit;
    const bool full = start_octet == 517 && start_bit == 5;
    const std::vector<ChannelCourse> courses = full ? DesignedCalls() : short_calls;
    const std::int64_t frames = full ? kCallFrames : 8000;
    {
      Impairments start{.start_octet = start_octet, .start_bit = start_bit};
      const auto forward = BuildDirection(courses, Direction::kForward, frames, start);
      const auto backward = BuildDirection(courses, Direction::kBackward, frames, start);
      Receiver receiver;
      std::vector<ReceiverEvent> events;
      receiver.Feed(forward, events);
      SCOPED_TRACE("start octet " + std::to_string(start_octet) + " bit " +
                   std::to_string(start_bit));
      EXPECT_EQ(receiver.alignments(), 1);
      EXPECT_TRUE(receiver.multiframe_aligned());
      EXPECT_EQ(receiver.bit_offset(), (8 - start_bit) % 8);
      EXPECT_THAT(Alarms(events), testing::IsEmpty());
      const auto shown = JoinDirections(forward, backward, start_octet);
      for (const ChannelCourse& course : courses) {
        ExpectCourse(course, shown[course.channel], start_octet * kFrameUs / 32);
      }
      // The idle channels are shown once, idle.
      EXPECT_THAT(shown[2], testing::ElementsAre(testing::Field(&Shown::status, 0x20)));
    }
  }
}

TEST(ReceiverTest, PiecesOfAnySizeGiveTheSameEvents) {
  Impairments faults{.start_octet = 5,
                     .start_bit = 3,
                     .slip_frames = {3001},
                     .fas_error_frames = {500, 502, 504},
                     .mas_error_multiframes = {700, 701},
                     .ais_frames = {{9000, 9400}}};
  const auto forward = BuildDirection(DesignedCalls(), Direction::kForward, 16000, faults);
  const std::vector<ReceiverEvent> whole = Decode(forward);
  ASSERT_GT(whole.size(), 40u);
  for (const std::size_t piece : {1, 2, 7, 31, 33, 65, 66, 67, 129, 256, 1000}) {
    EXPECT_EQ(Decode(forward, piece), whole) << "pieces of " << piece;
  }
}

// The frames that repeat the last ones are passed over in a tight loop at an octet boundary only:
// at a bit offset every frame is decoded in full. Both give the same events, faults and all.
TEST(ReceiverTest, QuietFramesChangeNothing) {
  Impairments faults{.fas_error_frames = {500, 502, 504, 900},
                     .mas_error_multiframes = {700, 701, 800},
                     .ais_frames = {{9000, 9400}},
                     .remote_alarm_frames = {{3000, 3100}},
                     .remote_multiframe_alarm_multiframes = {{300, 310}},
                     .ts16_zero_multiframes = {{1200, 1201}}};
  const auto courses = DesignedCalls();
  const auto aligned = BuildDirection(courses, Direction::kForward, 40000, faults);
  faults.start_bit = 1;
  const auto shifted = BuildDirection(courses, Direction::kForward, 40000, faults);
  auto Course = [](const std::vector<ReceiverEvent>& events) {
    std::vector<std::tuple<int, int, int, bool, std::int64_t>> course;
    // Frames counted so that both streams number them alike (the shifted one lacks a bit at
    // its start); its first frame is cut, so both are compared from the first multiframe on.
    for (const ReceiverEvent& e : events) {
      if (e.octet < 16 * 32) continue;
      course.emplace_back(static_cast<int>(e.kind), e.channel, e.abcd, e.active,
                          (e.octet + 31) / 32);
    }
    return course;
  };
  const auto events = Decode(aligned);
  EXPECT_GT(events.size(), 50u);
  EXPECT_EQ(Course(events), Course(Decode(shifted)));
}

TEST(ReceiverTest, ThreeWrongAlignmentSignalsLoseTheFrameTwoDoNot) {
  // Frames of 32 octets from octet 0: frame f begins at 32 f.
  const auto two =
      BuildDirection({}, Direction::kForward, 4000, {.fas_error_frames = {1000, 1002, 1006, 1008}});
  EXPECT_THAT(Alarms(Decode(two)), testing::IsEmpty());
  const auto three =
      BuildDirection({}, Direction::kForward, 4000, {.fas_error_frames = {1000, 1002, 1004}});
  const std::vector<ReceiverEvent> alarms = Alarms(Decode(three));
  // Lost at the third wrong signal; found again where the signal is next right (frame 1006,
  // confirmed by 1007 and 1008), the multiframe at the next multiframe's frame 0 after that.
  ASSERT_EQ(alarms.size(), 4u);
  EXPECT_EQ(alarms[0], AlarmAt(Alarm::kFrameAlignmentLost, true, 1004 * 32));
  EXPECT_EQ(alarms[1], AlarmAt(Alarm::kMultiframeAlignmentLost, true, 1004 * 32));
  EXPECT_EQ(alarms[2], AlarmAt(Alarm::kFrameAlignmentLost, false, 1006 * 32));
  EXPECT_EQ(alarms[3], AlarmAt(Alarm::kMultiframeAlignmentLost, false, 1008 * 32 + 16));
}

TEST(ReceiverTest, ASlipLosesAndFindsTheFramesAndTheChannelsGoOn) {
  const std::vector<ChannelCourse> courses = DesignedCalls();
  Impairments slip{.slip_frames = {2 * 8000 + 5}};
  const auto forward = BuildDirection(courses, Direction::kForward, kCallFrames, slip);
  const auto backward = BuildDirection(courses, Direction::kBackward, kCallFrames);
  Receiver receiver;
  std::vector<ReceiverEvent> events;
  receiver.Feed(forward, events);
  EXPECT_EQ(receiver.alignments(), 2);
  const std::vector<ReceiverEvent> alarms = Alarms(events);
  ASSERT_EQ(alarms.size(), 4u);
  EXPECT_EQ(alarms[0].alarm, Alarm::kFrameAlignmentLost);
  EXPECT_TRUE(alarms[0].active);
  // Lost within three double frames of the slip, found within three frames more.
  EXPECT_LE(alarms[0].octet, (2 * 8000 + 5 + 6) * 32);
  EXPECT_LE(alarms[2].octet - alarms[0].octet, 4 * 32);
  const auto shown = JoinDirections(forward, backward, 0);
  for (const ChannelCourse& course : courses) {
    ExpectCourse(course, shown[course.channel], 0, kFrameUs);
  }
}

TEST(ReceiverTest, MultiframeRules) {
  struct Case {
    std::string name;
    Impairments faults;
    std::vector<std::pair<bool, std::int64_t>> lost;  // multiframe alignment: raised?, at frame
  };
  const std::vector<Case> cases = {
      {"one wrong MAS", {.mas_error_multiframes = {40}}, {}},
      {"two wrong MAS apart", {.mas_error_multiframes = {40, 42}}, {}},
      {"two wrong MAS in a row",
       {.mas_error_multiframes = {40, 41}},
       {{true, 41 * 16}, {false, 42 * 16}}},
      {"timeslot 16 all zeros",
       {.ts16_zero_multiframes = {{40, 41}}},
       {{true, 41 * 16}, {false, 42 * 16}}},
  };
  for (const Case& c : cases) {
    const auto stream = BuildDirection({}, Direction::kForward, 1600, c.faults);
    std::vector<std::pair<bool, std::int64_t>> lost;
    for (const ReceiverEvent& alarm : Alarms(Decode(stream))) {
      EXPECT_EQ(alarm.alarm, Alarm::kMultiframeAlignmentLost) << c.name;
      lost.emplace_back(alarm.active, (alarm.octet - 16) / 32);
    }
    EXPECT_EQ(lost, c.lost) << c.name;
  }
}

TEST(ReceiverTest, TheBitsAreNotUsedWhileTheMultiframeIsLost) {
  // Channel 3 changes inside the multiframes of two wrong signals (lost at 41, found at 42):
  // the change made in multiframe 41 is shown only from 42 on.
  const std::vector<ChannelCourse> courses = {{3, {{0, 0x20}, {41 * 2000 + 100, 0xA0}}}};
  const auto stream =
      BuildDirection(courses, Direction::kForward, 1600, {.mas_error_multiframes = {40, 41}});
  std::vector<ReceiverEvent> changes;
  for (const ReceiverEvent& event : Decode(stream)) {
    if (event.kind == ReceiverEvent::Kind::kChannel && event.channel == 3) changes.push_back(event);
  }
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].abcd, 0x1);  // forward a-b 0-0
  EXPECT_EQ(changes[1].octet, (42 * 16 + 3) * 32 + 16);
}

TEST(ReceiverTest, AisAndRemoteAlarms) {
  const auto stream =
      BuildDirection({}, Direction::kForward, 8000,
                     {.ais_frames = {{1000, 1400}},
                      .remote_alarm_frames = {{3000, 3200}, {5001, 5002}},
                      .remote_multiframe_alarm_multiframes = {{300, 310}, {400, 401}}});
  std::vector<std::pair<std::string, bool>> seen;
  std::vector<std::int64_t> frames;
  for (const ReceiverEvent& alarm : Alarms(Decode(stream))) {
    seen.emplace_back(std::string(AlarmName(alarm.alarm)), alarm.active);
    frames.push_back(alarm.octet / 32);
  }
  EXPECT_THAT(
      seen,
      testing::ElementsAre(
          testing::Pair("frame-alignment-lost", true),
          testing::Pair("multiframe-alignment-lost", true), testing::Pair("ais", true),
          testing::Pair("frame-alignment-lost", false), testing::Pair("ais", false),
          testing::Pair("multiframe-alignment-lost", false), testing::Pair("remote-alarm", true),
          testing::Pair("remote-alarm", false), testing::Pair("remote-multiframe-alarm", true),
          testing::Pair("remote-multiframe-alarm", false)));
  // AIS within two double frames of the third wrong signal; the remote alarm at its second
  // frame without the signal; y at its second multiframe.
  EXPECT_EQ(frames[0], 1004);
  EXPECT_LE(frames[2], 1004 + 8);
  EXPECT_EQ(frames[6], 3003);
  EXPECT_EQ(frames[7], 3203);
  EXPECT_EQ(frames[8], 301 * 16);
  EXPECT_EQ(frames[9], 311 * 16);
}

TEST(ReceiverTest, NoFramesInZerosOrOnes) {
  for (const std::uint8_t fill : {0x00, 0xFF}) {
    const std::vector<std::uint8_t> stream(100'000, fill);
    Receiver receiver;
    std::vector<ReceiverEvent> events;
    receiver.Feed(stream, events);
    EXPECT_EQ(receiver.alignments(), 0);
    EXPECT_TRUE(receiver.alarm(Alarm::kFrameAlignmentLost));
    EXPECT_TRUE(receiver.alarm(Alarm::kMultiframeAlignmentLost));
    EXPECT_EQ(receiver.alarm(Alarm::kAis), fill == 0xFF);
    EXPECT_THAT(Alarms(events), testing::Contains(AlarmAt(Alarm::kFrameAlignmentLost, true, 0)));
  }
}

TEST(SpanChannelsTest, JoinsTheDirectionsAndLeavesOutCandD) {
  SpanChannels span;
  std::vector<Observation> out;
  auto bits = [](int channel, std::uint8_t abcd) {
    ReceiverEvent event;
    event.channel = channel;
    event.abcd = abcd;
    return event;
  };
  span.Take(Direction::kForward, bits(5, 0x9), 100, out);
  EXPECT_TRUE(out.empty());  // the backward bits are not known yet
  span.Take(Direction::kBackward, bits(5, 0x9), 200, out);
  span.Take(Direction::kBackward, bits(5, 0x8), 300, out);  // only d changes
  span.Take(Direction::kForward, bits(5, 0x1), 400, out);
  span.Take(Direction::kBackward, bits(5, 0xD), 350, out);  // timed before the last one
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(StatusOf(out[0].line()), 0x20);  // idle: LineCode 2
  EXPECT_EQ(out[0].time, 200);
  EXPECT_EQ(StatusOf(out[1].line()), 0xA0);  // seizure: LineCode 10
  EXPECT_EQ(StatusOf(out[2].line()), 0xB0);
  EXPECT_EQ(out[2].time, 400);  // never back in time
  EXPECT_EQ(out[2].channel, 5);
}

// The c and d bits are no change of their own, but every change carries them as both directions
// stand then, all four bits known.
TEST(SpanChannelsTest, CarriesTheCAndDBitsOfBothDirections) {
  SpanChannels span;
  std::vector<Observation> out;
  auto bits = [](std::uint8_t abcd) {
    ReceiverEvent event;
    event.channel = 7;
    event.abcd = abcd;
    return event;
  };
  span.Take(Direction::kForward, bits(0x9), 100, out);   // a b c d = 1 0 0 1
  span.Take(Direction::kBackward, bits(0xB), 200, out);  // 1 0 1 1
  span.Take(Direction::kBackward, bits(0x8), 300, out);  // c and d only
  span.Take(Direction::kForward, bits(0x3), 400, out);   // a to 0: a seizure
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], Observation::OfLine(200, {0x9, 0xB, kCasAll, 0}, 7));
  EXPECT_EQ(LineCodeOf(out[0].line()), 2);
  EXPECT_EQ(out[1], Observation::OfLine(400, {0x3, 0x8, kCasAll, 0}, 7));
  EXPECT_EQ(LineCodeOf(out[1].line()), 10);
}

}  // namespace
}  // namespace veltrano::e1
