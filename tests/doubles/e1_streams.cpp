// SPDX-License-Identifier: GPL-3.0-or-later
#include "doubles/e1_streams.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "core/line_code.h"

namespace veltrano::e1_streams {
namespace {

// Builds test input in two stages: call courses become the raw octets of one E1 direction, and two
// such octet streams become one pcap capture. BuildDirection looks up each channel's status at the
// time of the frame, turns it into abcd bits, lays the frames end to end and cuts the start off
// last. BuildSatopPcap slices both streams into packets, wraps them in UDP, IP and Ethernet
// headers and orders them by time. The stages meet only in the octet vectors, so a fault in the
// line and a fault in the packets can be combined freely.
constexpr std::int64_t kFrameUs = 125;
constexpr std::uint8_t kFas = 0x9B;        // Si 0011011
constexpr std::uint8_t kNfas = 0xDF;       // Si 1 A=0 Sa 11111
constexpr std::uint8_t kRemoteBit = 0x20;  // A
constexpr std::uint8_t kMas = 0x0B;        // 0000 x y=0 x x
constexpr std::uint8_t kYBit = 0x04;

bool In(const std::vector<Range>& ranges, std::int64_t index) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const Range& r) { return index >= r.from && index < r.to; });
}
bool Listed(const std::vector<std::int64_t>& list, std::int64_t index) {
  return std::find(list.begin(), list.end(), index) != list.end();
}

// The result is the low four bits, a in bit 3 and b in bit 2: a-b 1-0 gives 1001. The d bit is set
// in every result, so no abcd is 0000 and a channel pair cannot look like the multiframe alignment
// signal.
std::uint8_t AbcdOf(std::uint8_t status, e1::Direction direction) {
  const SignallingBits bits = BitsOf(LineCodeOfStatus(status));
  const int a = direction == e1::Direction::kForward ? bits.forward_a : bits.backward_a;
  const int b = direction == e1::Direction::kForward ? bits.forward_b : bits.backward_b;
  return static_cast<std::uint8_t>((a << 3) | (b << 2) | kCdBits);
}

// High octet first, as the network headers need; the pcap headers use the little-endian writers
// below.
void Put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xFF);
}
void PutLe32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void PutLe16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

// The Internet checksum: 16-bit words are summed, an odd last octet counts as the high half of a
// word, and carries are folded back in, so 0x1FFFE becomes 0xFFFF. The field that will hold the
// result must be zero while this runs.
std::uint16_t Checksum(const std::string& bytes, std::uint32_t sum = 0) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    sum += (static_cast<std::uint8_t>(bytes[i]) << 8) | static_cast<std::uint8_t>(bytes[i + 1]);
  }
  if (bytes.size() % 2) sum += static_cast<std::uint8_t>(bytes.back()) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// One Ethernet frame: IPv4 or IPv6, UDP to port, with the datagram's payload.
std::string EthernetUdp(bool ipv6, std::uint16_t port, const std::string& payload) {
  // The length is given because the zero octets would otherwise end the literal early.
  std::string frame("\x02\x00\x00\x00\x00\x02\x02\x00\x00\x00\x00\x01", 12);
  std::string udp;
  Put16(udp, port);
  Put16(udp, port);
  Put16(udp, static_cast<std::uint16_t>(8 + payload.size()));
  // Over IPv4 a zero UDP checksum means none was computed, so it stays; the IPv6 branch fills it
  // in.
  Put16(udp, 0);
  udp += payload;
  if (!ipv6) {
    Put16(frame, 0x0800);
    std::string ip;
    ip += '\x45';
    ip += '\x00';
    Put16(ip, static_cast<std::uint16_t>(20 + udp.size()));
    Put16(ip, 0);
    Put16(ip, 0x4000);  // DF
    ip += '\x40';
    ip += '\x11';
    Put16(ip, 0);
    ip += std::string("\x0a\x00\x00\x01\x0a\x00\x00\x02", 8);
    const std::uint16_t sum = Checksum(ip);
    ip[10] = static_cast<char>(sum >> 8);
    ip[11] = static_cast<char>(sum & 0xFF);
    frame += ip + udp;
  } else {
    Put16(frame, 0x86DD);
    std::string ip("\x60\x00\x00\x00", 4);
    Put16(ip, static_cast<std::uint16_t>(udp.size()));
    ip += '\x11';
    ip += '\x40';
    const std::string source("\xfd\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01",
                             16);
    const std::string destination(
        "\xfd\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02", 16);
    ip += source + destination;
    // The UDP checksum over IPv6 also covers a pseudo-header that is never sent: both addresses,
    // the length in 32 bits, three zero octets and the protocol number.
    std::string pseudo = source + destination;
    Put16(pseudo, 0);
    Put16(pseudo, static_cast<std::uint16_t>(udp.size()));
    Put16(pseudo, 0);
    Put16(pseudo, 17);
    std::uint16_t sum = Checksum(pseudo + udp);
    // Zero would read as no checksum; 0xFFFF is the same value in ones' complement.
    if (sum == 0) sum = 0xFFFF;
    udp[6] = static_cast<char>(sum >> 8);
    udp[7] = static_cast<char>(sum & 0xFF);
    frame += ip + udp;
  }
  return frame;
}

// A datagram that is not a pseudowire's: no control word (its first octet is not 0000xxxx).
std::string OtherDatagram(bool ipv6, std::uint16_t port) {
  return EthernetUdp(ipv6, port, std::string("\xff\xffnot a pseudowire", 18));
}

// A classic pcap file (microseconds, Ethernet) of (capture time, frame) in that order.
std::string PcapFile(const std::vector<std::pair<std::int64_t, std::string>>& frames) {
  std::string file;
  PutLe32(file, 0xA1B2C3D4);
  PutLe16(file, 2);
  PutLe16(file, 4);
  PutLe32(file, 0);
  PutLe32(file, 0);
  PutLe32(file, 65535);
  PutLe32(file, 1);  // Ethernet
  for (const auto& [time_us, frame] : frames) {
    // Whole seconds and the remaining microseconds go in separate fields: 1'250'000 is written as
    // 1 and 250'000.
    PutLe32(file, static_cast<std::uint32_t>(time_us / 1'000'000));
    PutLe32(file, static_cast<std::uint32_t>(time_us % 1'000'000));
    PutLe32(file, static_cast<std::uint32_t>(frame.size()));
    PutLe32(file, static_cast<std::uint32_t>(frame.size()));
    file += frame;
  }
  return file;
}

}  // namespace

ChannelCourse CourseFromTrace(int channel, const std::vector<Observation>& events,
                              std::int64_t offset_us) {
  ChannelCourse course{channel, {}};
  for (const Observation& event : events) {
    // Times are rebased on the first event, so the trace's own time of day drops out. An empty
    // trace never gets here and gives a course without changes.
    course.changes.push_back({event.time - events.front().time + offset_us, StatusByte(event)});
  }
  return course;
}

std::vector<ChannelCourse> DesignedCalls() {
  const std::vector<Observation> r2 =
      LoadTraceFile(std::string(VELTRANO_EXAMPLES) + "/r2-call.trace");
  return {CourseFromTrace(1, r2, 10'000),
          CourseFromTrace(17, r2, 250'000),
          {30, {{0, 0x20}, {40'000, 0xA0}, {60'000, 0xB0}, {90'000, 0x30}, {95'000, 0x20}}}};
}

// The scan stops at the first later change, so changes must be in time order; of several at the
// same moment the last one counts.
std::uint8_t StatusAt(const ChannelCourse& course, std::int64_t at_us) {
  std::uint8_t status = course.changes.empty() ? kIdleStatus : course.changes.front().status;
  for (const Change& change : course.changes) {
    if (change.at_us > at_us) break;
    status = change.status;
  }
  return status;
}

std::vector<std::uint8_t> BuildDirection(const std::vector<ChannelCourse>& courses,
                                         e1::Direction direction, std::int64_t frames,
                                         const Impairments& impairments) {
  std::vector<std::uint8_t> line;
  line.reserve(static_cast<std::size_t>(frames * e1::kFrameOctets) + 1);
  // Indexed directly by channel number, so a course's channel must be within 1 to 30. A null entry
  // means idle, and the last course given for a channel wins.
  std::array<const ChannelCourse*, e1::kChannels + 1> course_of{};
  for (const ChannelCourse& course : courses) course_of[course.channel] = &course;
  for (std::int64_t frame = 0; frame < frames; ++frame) {
    // The frame is left out but still counted, so times and multiframe positions run on: without
    // frame 5, frame 6 follows frame 4 and two FAS frames stand side by side.
    if (Listed(impairments.slip_frames, frame)) continue;
    std::array<std::uint8_t, e1::kFrameOctets> octets;
    octets.fill(kSpeechOctet);
    for (const ChannelCourse& course : courses) {
      if (!course.voice) continue;
      const int slot =
          course.channel < e1::kSignallingTimeslot ? course.channel : course.channel + 1;
      octets[static_cast<std::size_t>(slot)] = course.voice(direction, frame);
    }
    const bool fas_frame = frame % 2 == 0;
    if (fas_frame) {
      // One flipped bit, 0x9B to 0x8B, spoils the signal. An odd frame in the list has no effect.
      octets[0] = Listed(impairments.fas_error_frames, frame) ? (kFas ^ 0x10) : kFas;
    } else {
      octets[0] = In(impairments.remote_alarm_frames, frame) ? (kNfas | kRemoteBit) : kNfas;
    }
    const std::int64_t multiframe = frame / e1::kMultiframeFrames;
    const int n = static_cast<int>(frame % e1::kMultiframeFrames);
    std::uint8_t ts16 = 0;
    if (n == 0) {
      ts16 = kMas;
      if (In(impairments.remote_multiframe_alarm_multiframes, multiframe)) ts16 |= kYBit;
      if (Listed(impairments.mas_error_multiframes, multiframe)) ts16 |= 0x40;
    } else {
      // A channel is sampled only in the one frame of the multiframe that carries it, every 2 ms,
      // so a shorter change can go unsent.
      const std::int64_t at = frame * kFrameUs;
      auto abcd = [&](int channel) {
        const ChannelCourse* course = course_of[channel];
        return AbcdOf(course ? StatusAt(*course, at) : kIdleStatus, direction);
      };
      // Frame 1 carries channels 1 and 16, frame 15 channels 15 and 30.
      ts16 = static_cast<std::uint8_t>((abcd(n) << 4) | abcd(n + 15));
    }
    // Comes after both branches, so the zeros replace the alignment signal as well as the abcd
    // bits.
    if (In(impairments.ts16_zero_multiframes, multiframe)) ts16 = 0;
    octets[e1::kSignallingTimeslot] = ts16;
    // Must stay last: AIS overwrites every timeslot, timeslot 0 included.
    if (In(impairments.ais_frames, frame)) octets.fill(0xFF);
    line.insert(line.end(), octets.begin(), octets.end());
  }
  // The start: whole octets, then bits, cut off the front.
  std::vector<std::uint8_t> stream;
  const std::size_t first = static_cast<std::size_t>(impairments.start_octet);
  const int shift = impairments.start_bit;
  // With a shift of 3, an octet is the low 5 bits of one line octet and the high 3 of the next, so
  // the last line octet has no partner and the stream ends one sooner. A shift of 0 never reads
  // the next octet.
  for (std::size_t i = first; i + (shift ? 1 : 0) < line.size(); ++i) {
    stream.push_back(
        shift == 0 ? line[i]
                   : static_cast<std::uint8_t>((line[i] << shift) | (line[i + 1] >> (8 - shift))));
  }
  return stream;
}

// Multiplies before dividing, so rounding does not add up over the packets. With 256 octets,
// packet 0 is at 1000 us and packet 1 at 2000 us after the start.
std::int64_t PacketTimeUs(const SatopDesign& design, std::int64_t index) {
  // 3.90625 us an octet: 125 us for 32.
  return design.start_us + ((index + 1) * design.payload_octets * kFrameUs) / e1::kFrameOctets;
}

std::string BuildSatopPcap(const std::vector<std::uint8_t>& forward,
                           const std::vector<std::uint8_t>& backward, const SatopDesign& design) {
  // (time, direction, index, bytes) of every packet, then sorted by capture time.
  struct Packet {
    std::int64_t time_us;
    // Breaks ties between equal times: forward packets are made first and so come first.
    int order;
    std::string frame;
  };
  std::vector<Packet> packets;
  int order = 0;
  const std::vector<std::uint8_t>* streams[2] = {&forward, &backward};
  const Pseudowire* wires[2] = {&design.forward, &design.backward};
  for (int d = 0; d < 2; ++d) {
    const std::vector<std::uint8_t>& octets = *streams[d];
    const Pseudowire& wire = *wires[d];
    // Octets that do not fill a last packet are dropped: 1000 octets at 256 each give 3 packets.
    const std::int64_t count = static_cast<std::int64_t>(octets.size()) / design.payload_octets;
    for (std::int64_t i = 0; i < count; ++i) {
      // Sequence numbers and times come from i, so a lost packet leaves a gap in both.
      if (Listed(wire.lost_packets, i)) continue;
      std::string payload;
      if (design.rtp) {
        payload += '\x80';
        payload += '\x60';
        // The sequence wraps at 16 bits: from 65000, packet 536 has number 0. The control word
        // below repeats the same number.
        Put16(payload, static_cast<std::uint16_t>(wire.first_sequence + i));
        // The timestamp counts octets, so packet 2 of 256 octets has 512.
        const std::uint32_t stamp = static_cast<std::uint32_t>(i * design.payload_octets);
        Put16(payload, static_cast<std::uint16_t>(stamp >> 16));
        Put16(payload, static_cast<std::uint16_t>(stamp & 0xFFFF));
        payload += std::string("\x12\x34\x56\x78", 4);
      }
      std::uint8_t flags = 0;
      if (In(wire.local_failure_packets, i)) flags |= e1::kControlWordL;
      if (In(wire.remote_failure_packets, i)) flags |= e1::kControlWordR;
      payload += static_cast<char>(flags);
      payload += '\x00';  // FRG 0; LEN 0 (the packet is longer than 64 octets)
      Put16(payload, static_cast<std::uint16_t>(wire.first_sequence + i));
      payload.append(reinterpret_cast<const char*>(octets.data()) + i * design.payload_octets,
                     static_cast<std::size_t>(design.payload_octets));
      std::int64_t time = PacketTimeUs(design, i);
      // A swapped pair: the earlier one is captured just after the later one.
      if (Listed(wire.swapped_packets, i)) time = PacketTimeUs(design, i + 1) + 1;
      // With 256 octets, swapped packet 3 moves from 4000 to 5001 us, just behind packet 4 at
      // 5000.
      packets.push_back({time, order++, EthernetUdp(design.ipv6, wire.port, payload)});
      // Paced by the forward direction only, and skipped along with a lost packet. It shares that
      // packet's time, and its higher order puts it right behind.
      if (design.other_every > 0 && i % design.other_every == 0 && d == 0) {
        packets.push_back({time, order++, OtherDatagram(design.ipv6, design.other_port)});
      }
    }
  }
  std::stable_sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) {
    return std::tie(a.time_us, a.order) < std::tie(b.time_us, b.order);
  });
  std::vector<std::pair<std::int64_t, std::string>> frames;
  for (Packet& packet : packets) frames.emplace_back(packet.time_us, std::move(packet.frame));
  return PcapFile(frames);
}

std::string BuildOtherTrafficPcap(int packets, std::int64_t start_us) {
  std::vector<std::pair<std::int64_t, std::string>> frames;
  for (int i = 0; i < packets; ++i) {
    frames.emplace_back(start_us + i * 1000, OtherDatagram(false, 53));
  }
  return PcapFile(frames);
}

}  // namespace veltrano::e1_streams
