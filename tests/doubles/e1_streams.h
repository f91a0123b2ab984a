// SPDX-License-Identifier: GPL-3.0-or-later
// A generator of E1 streams and SAToP captures for the tests: designed call courses on chosen
// channels (the example traces, or any course of status bytes), laid into the frames and the CAS
// multiframe of both directions, with the faults a tap meets: a start at any octet and bit, frame
// slips, errors in the alignment signals, AIS, remote alarms; and as a pcap capture of two
// pseudowires, with packet loss, reordering and the L flag. Written from G.704 and RFC 4553
// apart from the receiver, and checked against tshark's reading of the captures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decode/e1/satop.h"
#include "decode/e1/span.h"
#include "formats/trace.h"
#include "sources/trace_file.h"

namespace veltrano::e1_streams {

struct Change {
  std::int64_t at_us;   // since the start of the span's first frame
  std::uint8_t status;  // the status byte (bits 7 to 4 as the port presents them)
};
// The voice octet a channel carries in a direction's frame (frames counted from the span's
// first, slipped ones too).
using VoiceOf = std::function<std::uint8_t(e1::Direction direction, std::int64_t frame)>;
struct ChannelCourse {
  int channel;  // 1 to 30
  std::vector<Change> changes = {};
  VoiceOf voice = {};  // none: kSpeechOctet
};
// The events of a trace as a course of channel, its first event offset_us after the start.
ChannelCourse CourseFromTrace(int channel, const std::vector<Observation>& events,
                              std::int64_t offset_us);
// The status byte of a course at a moment (the first change's before it).
std::uint8_t StatusAt(const ChannelCourse& course, std::int64_t at_us);

// A channel without a course is idle: forward and backward a-b 1-0 (status byte 0x20).
inline constexpr std::uint8_t kIdleStatus = 0x20;
// The c and d bits sent with every abcd (G.704: 01 when not used).
inline constexpr std::uint8_t kCdBits = 0x1;
// The speech octets: the A-law idle pattern, in which the alignment signal cannot appear.
inline constexpr std::uint8_t kSpeechOctet = 0xD5;

struct Range {
  std::int64_t from;  // first frame (multiframe, packet) of the range
  std::int64_t to;    // the one after its last
};

struct Impairments {
  std::int64_t start_octet = 0;                // the stream begins this many octets into the line
  int start_bit = 0;                           // and this many bits further (0 to 7)
  std::vector<std::int64_t> slip_frames = {};  // each of these frames is not sent (a slip)
  std::vector<std::int64_t> fas_error_frames = {};  // the FAS of each is sent wrong (frame even)
  std::vector<std::int64_t> mas_error_multiframes = {};         // the MAS of each is sent wrong
  std::vector<Range> ais_frames = {};                           // all ones
  std::vector<Range> remote_alarm_frames = {};                  // A = 1
  std::vector<Range> remote_multiframe_alarm_multiframes = {};  // y = 1
  std::vector<Range> ts16_zero_multiframes = {};                // timeslot 16 all zeros
};

// The octets of one direction over frames frames: the abcd of each course's channel from its
// status byte's bits of that direction (the others idle), with the impairments.
std::vector<std::uint8_t> BuildDirection(const std::vector<ChannelCourse>& courses,
                                         e1::Direction direction, std::int64_t frames,
                                         const Impairments& impairments = {});

// One direction's pseudowire in a capture.
struct Pseudowire {
  std::uint16_t port = 0;  // UDP destination (and source) port
  std::uint16_t first_sequence = 0;
  std::vector<std::int64_t> lost_packets = {};     // packets not in the capture
  std::vector<std::int64_t> swapped_packets = {};  // packet i comes after packet i + 1
  std::vector<Range> local_failure_packets = {};   // L set (the payload is sent all the same)
  std::vector<Range> remote_failure_packets = {};  // R set
};

struct SatopDesign {
  int payload_octets = 256;  // 1 ms of E1
  bool rtp = false;
  bool ipv6 = false;
  std::int64_t start_us = 0;  // the capture time of the span's start, since 1970 (UTC)
  Pseudowire forward{.port = 50000, .first_sequence = 65000};
  Pseudowire backward{.port = 50002, .first_sequence = 1000};
  // Other traffic among the pseudowires: one UDP datagram to this port every that many packets
  // (0: none).
  std::uint16_t other_port = 0;
  int other_every = 0;
};

// A pcap file (microsecond stamps, Ethernet) of the two directions' octets as SAToP packets, the
// packets of both in the order of their capture times: a packet is captured when its last octet
// has been sent.
std::string BuildSatopPcap(const std::vector<std::uint8_t>& forward,
                           const std::vector<std::uint8_t>& backward, const SatopDesign& design);

// Three calls at once: the example R2 call (examples/r2-call.trace) on channel 1 from 10 ms,
// its copy on channel 17 from 250 ms, and a short one of its own on channel 30 (a seizure that
// is cleared); kDesignedCallFrames holds them all (the R2 call lasts some 76 s).
std::vector<ChannelCourse> DesignedCalls();
inline constexpr std::int64_t kDesignedCallFrames = 80 * 8000;

// A pcap file of packets UDP datagrams to port 53 that carry no control word, a millisecond
// apart from start_us.
std::string BuildOtherTrafficPcap(int packets, std::int64_t start_us);

// The capture time of packet index of a direction whose octets start at start_us.
std::int64_t PacketTimeUs(const SatopDesign& design, std::int64_t index);

}  // namespace veltrano::e1_streams
