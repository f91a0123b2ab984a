// SPDX-License-Identifier: GPL-3.0-or-later
// E1 carried as a SAToP pseudowire over UDP (RFC 4553): the packets of a capture taken apart
// down to the TDM octets, and one pseudowire's packets put back into the stream of its direction
// by their sequence numbers. Pure functions of the bytes.
//
// A packet, as RFC 4553 (and the control word of RFC 4385) lays it out over UDP:
//
//   link header   Ethernet (with up to two VLAN tags), Linux cooked (v1, v2) or raw IP
//   IPv4 / IPv6   (no fragments, no IPv6 extension headers)
//   UDP           the destination port names the pseudowire
//   RTP           optional, 12 octets and its CSRCs; before the control word (UDP demultiplexing)
//   control word  |0 0 0 0|L|R|RSV|FRG|  LEN  |  sequence number (16 bits)  |
//                 L: the attachment circuit has failed (the payload is not E1 data);
//                 R: the far end loses packets; LEN, when not 0, the packet's own length
//   payload       the E1 octets, unstructured: the frames start anywhere in it
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace veltrano::e1 {

// libpcap's link types that a capture may have.
inline constexpr int kLinkEthernet = 1;        // DLT_EN10MB
inline constexpr int kLinkRaw = 101;           // LINKTYPE_RAW
inline constexpr int kLinkRawDlt = 12;         // DLT_RAW on Linux
inline constexpr int kLinkLinuxCooked = 113;   // DLT_LINUX_SLL
inline constexpr int kLinkLinuxCooked2 = 276;  // DLT_LINUX_SLL2

inline constexpr int kControlWordOctets = 4;
inline constexpr int kRtpHeaderOctets = 12;
inline constexpr std::uint8_t kControlWordL = 0x08;
inline constexpr std::uint8_t kControlWordR = 0x04;
inline constexpr std::uint8_t kRtpVersionMask = 0xC0;
inline constexpr std::uint8_t kRtpVersion2 = 0x80;

struct SatopPacket {
  std::uint16_t source_port = 0;
  std::uint16_t destination_port = 0;
  bool rtp = false;
  bool local_failure = false;   // L
  bool remote_failure = false;  // R
  std::uint16_t sequence = 0;
  std::span<const std::uint8_t> payload;
};

// The SAToP packet in a captured frame of link_type, or nullopt when it is not a UDP datagram
// whose payload has a control word (another protocol, a fragment, a datagram cut short).
std::optional<SatopPacket> ParseSatopFrame(std::span<const std::uint8_t> frame, int link_type);
// The control word (after an RTP header, when the payload begins with one) of a UDP payload.
std::optional<SatopPacket> ParseSatopPayload(std::span<const std::uint8_t> udp_payload);

// How long the octets of a pseudowire are held to put packets that come out of order back in
// their place: this many packets after the first one missing.
inline constexpr int kReorderWindowPackets = 8;
// What stands in for the octets of a packet that never came: all ones (AIS), as a pseudowire's
// receiver plays out for a lost packet.
inline constexpr std::uint8_t kLostOctet = 0xFF;

// One pseudowire's packets back in order. Each packet given, with its capture time, comes out
// of Take or Finish in the order of its sequence number; a gap that the window gives up on comes
// out as all-ones octets of the usual payload size, and is counted lost; a packet that arrives
// after its place was given up is counted reordered and dropped, and so is a repeat.
class PseudowireOrder {
 public:
  struct Piece {
    std::int64_t time_us;  // the capture time of the packet (of the one after, for a lost one)
    bool lost;             // the octets are kLostOctet
    bool local_failure;
    bool remote_failure;
    // The octets: the packet's own while Take runs (a packet in its place is not copied), or
    // those of owned.
    std::span<const std::uint8_t> octets;
    std::vector<std::uint8_t> owned;
  };
  struct Counts {
    std::int64_t lost = 0;       // packets given up on
    std::int64_t reordered = 0;  // packets that came after a later one
  };

  void Take(const SatopPacket& packet, std::int64_t time_us, std::vector<Piece>& out);
  // The packets still held, with the gaps between them.
  void Finish(std::vector<Piece>& out);
  const Counts& counts() const { return counts_; }
  int payload_octets() const { return payload_octets_; }

 private:
  void Release(bool everything, std::vector<Piece>& out);

  bool started_ = false;
  std::uint16_t next_ = 0;
  int payload_octets_ = 0;
  std::map<std::uint32_t, Piece> held_;  // by sequence number counted on from next_
  Counts counts_;
};

}  // namespace veltrano::e1
