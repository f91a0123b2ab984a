// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/span_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/e1/course_checks.h"
#include "doubles/e1_streams.h"
#include "doubles/memory_span_inputs.h"
#include "formats/span_events.h"
#include "sources/span_port.h"
#include "sources/span_setting.h"

namespace veltrano {
namespace {

using e1::Direction;
using e1_streams::BuildDirection;
using e1_streams::DesignedCalls;
using e1_streams::kDesignedCallFrames;

// 2026-12-24 10:00:00 UTC.
constexpr std::int64_t kStartUs = 1'798'106'400'000'000;

// Calls Read until it returns false, handing it the same vector each time so that the events
// gather in one list. Times may repeat but must not step back. The order is checked with EXPECT,
// so a failure is reported and the caller still gets the whole list for its own checks.
std::vector<Observation> ReadAll(SpanSource& source) {
  std::vector<Observation> events;
  while (source.Read(events)) {
  }
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_LE(events[i - 1].time, events[i].time) << "event " << i;
  }
  return events;
}

// Keeps the alarms in their order and drops the other kinds of event. The kind is tested before
// alarm() is called, because an event of another kind holds no alarm to describe.
std::vector<std::string> Described(const std::vector<Observation>& events) {
  std::vector<std::string> texts;
  for (const Observation& event : events) {
    if (event.kind == Observation::Kind::kAlarm) texts.push_back(DescribeAlarm(event.alarm()));
  }
  return texts;
}

struct SpanInputs {
  MemoryOctetFiles files;
  MemoryCaptures captures;
  SpanOpeners openers() { return {files, captures}; }
  std::unique_ptr<SpanSource> Open(const std::string& value) {
    return OpenSpanSource(ParseSpanSetting(value, "VELTRANO_PORT"), value, openers());
  }
};

// A tap set on a capture's source hears a channel's voice from the frames read after it, as the
// pseudowires carried it, both directions in order: the frames of a packet that came late are
// put back in their place before the tap hears them.
class VoiceHeard : public e1::VoiceTap {
 public:
  // Appends in the order of the calls and does not sort, so octets delivered out of their place
  // stay visible to the test that compares them.
  void Voice(const e1::VoiceOctets& voice) override {
    if (voice.channel != 9) return;
    auto& heard = voice.direction == Direction::kForward ? forward : backward;
    heard.insert(heard.end(), voice.octets.begin(), voice.octets.end());
  }
  std::vector<std::uint8_t> forward, backward;
};

// The cast wraps the sum modulo 256. As 5 is odd, 256 frames in a row give 256 different octets,
// so one octet tells its frame within that cycle. Forward, frame 48 gives 11 + 240 = 251 and frame
// 49 gives 256, which wraps to 0.
std::uint8_t VoiceOf(Direction direction, std::int64_t frame) {
  return static_cast<std::uint8_t>((direction == Direction::kForward ? 11 : 200) + 5 * frame);
}

TEST(SpanSourceTest, ATapHearsTheVoiceOfAChannelInTheOrderOfTheLine) {
  std::vector<e1_streams::ChannelCourse> courses = {{.channel = 9, .voice = VoiceOf}};
  // E1 sends 8000 frames a second, so this is three seconds of line: one is used up by the check
  // at opening and two are left for the tap.
  const std::int64_t frames = 3 * 8000;
  e1_streams::SatopDesign design{.start_us = kStartUs};
  // With packets of 1 ms these swaps lie at about 1.5 s and 2.2 s, past the second that opening
  // reads, so the reordering happens while the tap is listening.
  design.forward.swapped_packets = {1500, 2200};
  SpanInputs inputs;
  inputs.captures.captures["voice.pcap"] =
      BuildSatopPcap(BuildDirection(courses, Direction::kForward, frames),
                     BuildDirection(courses, Direction::kBackward, frames), design);
  const auto source = inputs.Open("satop:voice.pcap");  // its first second read to check it
  VoiceHeard tap;
  // The tap must be set between opening and reading: ReadAll runs the source to its end, and a tap
  // set later would hear nothing.
  source->SetVoiceTap(&tap);
  ReadAll(*source);
  for (Direction direction : {Direction::kForward, Direction::kBackward}) {
    const auto& heard = direction == Direction::kForward ? tap.forward : tap.backward;
    SCOPED_TRACE(direction == Direction::kForward ? "forward" : "backward");
    // ASSERT, not EXPECT, because heard[0] is read next and an empty vector must end the test
    // here.
    ASSERT_GT(std::ssize(heard), 8000);  // the last two seconds at least
    // The voice repeats every 256 frames: the first octet heard names its frame among them.
    std::int64_t first = 0;
    while (VoiceOf(direction, first) != heard[0]) ++first;
    // From the first octet on there may be no gap, repeat or swap. If the first octet names frame
    // 40, octet 10 must be that of frame 50. The test stops at the first mismatch, as one lost
    // frame would make the octets after it differ too.
    for (std::size_t i = 0; i < heard.size(); ++i) {
      ASSERT_EQ(heard[i], VoiceOf(direction, first + static_cast<std::int64_t>(i)))
          << "octet " << i;
    }
  }
}

TEST(SpanSourceTest, RawFilesGiveEveryDesignedCallAtItsTime) {
  const auto courses = DesignedCalls();
  SpanInputs inputs;
  // Three octets are cut off the front, so the file starts inside a frame and the reader has to
  // find the frame alignment itself.
  const auto forward = BuildDirection(courses, Direction::kForward, kDesignedCallFrames,
                                      {.start_octet = 3, .start_bit = 0});
  const auto backward = BuildDirection(courses, Direction::kBackward, kDesignedCallFrames,
                                       {.start_octet = 3, .start_bit = 0});
  // Without start=, the first frame is at the modification time less the file's length.
  const std::int64_t length_us = static_cast<std::int64_t>(forward.size()) * 125 / 32;
  // A frame of 32 octets lasts 125 µs, hence the length as octets times 125 / 32, multiplied first
  // to keep the fraction. Adding it to the modification time puts the first octet at kStartUs. The
  // backward file's time is 0, so the start has to come from the forward file.
  inputs.files.files["f.raw"] = {forward, kStartUs + length_us};
  inputs.files.files["b.raw"] = {backward, 0};
  auto source = inputs.Open("e1raw:f.raw,b.raw");
  const std::vector<Observation> events = ReadAll(*source);
  EXPECT_THAT(Described(events), testing::IsEmpty());
  const auto shown = e1::ShownByChannel(events, kStartUs);
  for (const auto& course : courses) {
    // The octets cut off the front shift the course by their time.
    e1_streams::ChannelCourse moved = course;
    // In whole microseconds 3 * 125 / 32 is 375 / 32 = 11, the time of the three missing octets.
    // The change is made on a copy, since courses is shared by the loop.
    for (auto& change : moved.changes) change.at_us -= 3 * 125 / 32;
    e1::ExpectCourse(moved, shown[course.channel], 0, 1);
  }
}

TEST(SpanSourceTest, CapturesWithLossReorderingAndFlagsGiveEveryDesignedCall) {
  const auto courses = DesignedCalls();
  // Bit 5 starts the forward stream in the middle of an octet, so alignment has to be found at a
  // bit offset and not just at an octet boundary. The backward stream gives an octet offset alone.
  const auto forward = BuildDirection(courses, Direction::kForward, kDesignedCallFrames,
                                      {.start_octet = 77, .start_bit = 5});
  const auto backward =
      BuildDirection(courses, Direction::kBackward, kDesignedCallFrames, {.start_octet = 10});
  for (const bool rtp : {false, true}) {
    for (const bool ipv6 : {false, true}) {
      SCOPED_TRACE(std::string(rtp ? "RTP " : "") + (ipv6 ? "IPv6" : "IPv4"));
      e1_streams::SatopDesign design{.rtp = rtp, .ipv6 = ipv6, .start_us = kStartUs};
      // The loss, the swap and the L flags are 10,000 packets apart, about 10 s at 1 ms each, so
      // the effects of one are over before the next begins. The port 53 datagrams mixed in must
      // not be taken for a third flow.
      design.forward.lost_packets = {30'000};
      design.forward.swapped_packets = {40'000};
      design.backward.local_failure_packets = {{50'000, 50'020}};
      design.other_port = 53;
      design.other_every = 100;
      SpanInputs inputs;
      inputs.captures.captures["span.pcap"] = BuildSatopPcap(forward, backward, design);
      auto source = inputs.Open("satop:span.pcap");
      // No ports are named in the value, so the source chooses the directions by port number and
      // has to say so in its notice.
      EXPECT_EQ(source->notice(),
                "span.pcap: forward is UDP port 50000 (the lower), backward UDP port 50002");
      const std::vector<Observation> events = ReadAll(*source);
      // The lost packet is one of all ones: 1 ms without frames; the L flag stands for 20 ms
      // of all ones in the backward direction.
      EXPECT_THAT(Described(events),
                  testing::IsSupersetOf({"packets-lost forward 1", "packets-reordered forward 1",
                                         "pseudowire-local-failure backward raised",
                                         "pseudowire-local-failure backward cleared",
                                         "frame-alignment-lost backward raised",
                                         "frame-alignment-lost backward cleared"}));
      // The calls must come out whole in spite of the faults above; the alarms are reported beside
      // them, not in their place.
      const auto shown = e1::ShownByChannel(events, kStartUs);
      for (const auto& course : courses) e1::ExpectCourse(course, shown[course.channel], 0, 125);
    }
  }
}

TEST(SpanSourceTest, NamedPortsAndTheLiveFilter) {
  const auto forward = BuildDirection({}, Direction::kForward, 16000);
  const auto backward = BuildDirection({}, Direction::kBackward, 16000);
  SpanInputs inputs;
  // Backward on the lower port: named, not guessed.
  e1_streams::SatopDesign design{.start_us = kStartUs};
  design.forward.port = 7002;
  design.backward.port = 7001;
  inputs.captures.captures["eth0"] = BuildSatopPcap(forward, backward, design);
  auto source = inputs.Open("satop-live:eth0,fwd=7002,bwd=7001");
  // The filter is built from the named ports, forward first, and matches the destination port. As
  // nothing was guessed, the notice is empty.
  EXPECT_EQ(inputs.captures.last_filter, "udp and (dst port 7002 or dst port 7001)");
  EXPECT_EQ(source->notice(), "");
  const auto shown = e1::ShownByChannel(ReadAll(*source));
  // With no calls designed, channel 1 shows a single state and no change after it, although the
  // directions are on swapped ports.
  EXPECT_EQ(shown[1].size(), 1u);
}

TEST(SpanSourceTest, BadInputIsOneLine) {
  SpanInputs inputs;
  const auto good = BuildDirection({}, Direction::kForward, 16000);
  inputs.files.files["good"] = {good, kStartUs};
  inputs.files.files["zeros"] = {std::vector<std::uint8_t>(good.size(), 0), kStartUs};
  inputs.files.files["empty"] = {{}, kStartUs};
  const auto backward = BuildDirection({}, Direction::kBackward, 16000);
  e1_streams::SatopDesign design{.start_us = kStartUs};
  design.other_port = 53;
  design.other_every = 1;
  std::string other = BuildSatopPcap({}, {}, design);
  // Both directions now share one UDP port and so count as a single flow. The port 53 datagrams
  // are still in this capture, and the expected line does not count them.
  design.backward.port = design.forward.port;  // one flow only
  inputs.captures.captures["one-flow"] = BuildSatopPcap(good, backward, design);
  e1_streams::SatopDesign unequal{.payload_octets = 256, .start_us = kStartUs};
  inputs.captures.captures["zeros.pcap"] =
      BuildSatopPcap(std::vector<std::uint8_t>(good.size(), 0), backward, unequal);
  // Other traffic only: the generator's datagrams to port 53 begin with 0xFF (no control word).
  std::vector<std::uint8_t> tiny(256 * 70, 0xD5);
  inputs.captures.captures["other"] = BuildSatopPcap(tiny, {}, design);
  struct Case {
    std::string value;
    std::string line;
  };
  // The texts are compared whole, including the name of the file at fault. The last case names
  // 50002 as forward, the port with good frames, so that the absent port 50004 is what gets
  // refused.
  const std::vector<Case> cases = {
      {"e1raw:zeros,good", "zeros: no E1 frames (no frame alignment signal in its first second)"},
      {"e1raw:good,empty", "empty: empty"},
      {"e1raw:good,missing", "missing: cannot open: No such file or directory"},
      {"satop:one-flow",
       "one-flow: 1 SAToP flows (UDP ports 50000), not a pair; name the pair "
       "with fwd=PORT,bwd=PORT"},
      {"satop:zeros.pcap",
       "zeros.pcap: the forward pseudowire (UDP port 50000) carries no E1 frames (no frame "
       "alignment signal in its first second)"},
      {"satop:zeros.pcap,fwd=50002,bwd=50004",
       "zeros.pcap: the backward pseudowire (UDP port 50004) has no SAToP packets"},
  };
  for (const Case& c : cases) {
    try {
      // The fault has to come from opening, before any Read. An exception of another type than
      // CaptureError is not caught here and fails the test.
      inputs.Open(c.value);
      ADD_FAILURE() << c.value << " was taken";
    } catch (const CaptureError& error) {
      EXPECT_EQ(error.what(), c.line) << c.value;
    }
  }
}

TEST(SpanSettingTest, Settings) {
  EXPECT_EQ(ParseSpanSetting("satop:a.pcap,fwd=1,bwd=2,channel=30", "X"),
            (SpanSetting{SatopSetting{"a.pcap", false, 1, 2}, 30}));
  // Ports and a channel that are not given are stored as 0, which is outside the range accepted
  // for either when written out.
  EXPECT_EQ(ParseSpanSetting("satop-live:eth0", "X"),
            (SpanSetting{SatopSetting{"eth0", true, 0, 0}, 0}));
  EXPECT_EQ(ParseSpanSetting("e1raw:f,b,start=2026-12-24T10:00:00.5,channel=1", "X"),
            (SpanSetting{E1RawSetting{"f", "b", "2026-12-24T10:00:00.5"}, 1}));
  // February 30 has the right form but is no day of the calendar, so the start time is checked for
  // its value as well as its shape. 70000 is above 65535, the largest port.
  const std::pair<std::string, std::string> refused[] = {
      {"satop:a,channel=31", "channel \"31\" is not a channel 1 to 30"},
      {"satop:a,channel=0", "channel \"0\" is not a channel 1 to 30"},
      {"satop:a,fwd=1", "fwd and bwd are given together"},
      {"satop:a,fwd=1,bwd=1", "fwd and bwd are the same port"},
      {"satop:a,fwd=1,bwd=70000", "a port is a number 1 to 65535"},
      {"e1raw:f,b,start=2026-02-30T10:00:00", "is not a local YYYY-MM-DDTHH:MM:SS[.f]"},
      {"e1raw:f,b,start=yesterday", "is not a local YYYY-MM-DDTHH:MM:SS[.f]"},
      {"e1raw:f", "a path is missing"},
  };
  for (const auto& [value, fault] : refused) {
    try {
      ParseSpanSetting(value, "VELTRANO_PORT");
      ADD_FAILURE() << value;
    } catch (const SettingsError& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr(fault)) << value;
    }
  }
  EXPECT_EQ(ChannelSettingText("satop:a.pcap", 7), "satop:a.pcap,channel=7");
}

}  // namespace
}  // namespace veltrano

namespace veltrano {
namespace {

// The monitor's port on a channel: a file replays the channel's changes with their times; a live
// source gives each change of the channel as it reads it.
TEST(SpanChannelPortTest, FileReplaysAndLiveFollowsTheChannel) {
  const auto courses = e1_streams::DesignedCalls();
  const auto forward = BuildDirection(courses, Direction::kForward, kDesignedCallFrames);
  const auto backward = BuildDirection(courses, Direction::kBackward, kDesignedCallFrames);
  SpanInputs inputs;
  inputs.captures.captures["span.pcap"] =
      e1_streams::BuildSatopPcap(forward, backward, {.start_us = kStartUs});
  // The live name gets the same bytes as the file, so both ways of opening must show the same
  // statuses.
  inputs.captures.captures["eth0"] = inputs.captures.captures["span.pcap"];
  std::vector<int> designed;
  for (const auto& change : courses[2].changes) designed.push_back(change.status);

  for (const std::string value : {"satop:span.pcap,channel=30", "satop-live:eth0,channel=30"}) {
    SCOPED_TRACE(value);
    SpanChannelPort port =
        OpenSpanChannelPort(ParseSpanSetting(value, "VELTRANO_PORT"), value, inputs.openers());
    const bool live = value.starts_with("satop-live:");
    EXPECT_EQ(port.clock == nullptr, live);
    std::vector<int> seen;
    // Stops once as many statuses are seen as were designed. The limit on reads ends the loop when
    // a change never comes, and the comparison below then fails instead of the test hanging.
    for (int read = 0; read < 200'000 && seen.size() < designed.size(); ++read) {
      const int byte = port.port->ReadStatusPort();
      // The port is polled and repeats its status until it changes, so equal neighbours are
      // merged: reads of 20, 20, A0 count as 20, A0.
      if (seen.empty() || seen.back() != byte) seen.push_back(byte);
    }
    EXPECT_EQ(seen, designed);
  }
  try {
    // The setting parses without a channel, since a span may be read whole; it is opening it as a
    // monitor port that needs one and refuses.
    OpenSpanChannelPort(ParseSpanSetting("satop:span.pcap", "VELTRANO_PORT"), "satop:span.pcap",
                        inputs.openers());
    ADD_FAILURE() << "no channel was taken";
  } catch (const SettingsError& error) {
    EXPECT_STREQ(error.what(),
                 "VELTRANO_PORT=satop:span.pcap: the monitor watches one channel of a span; add "
                 "channel=N (1 to 30)");
  }
}

}  // namespace
}  // namespace veltrano
