// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/e1/satop.h"

namespace veltrano::e1 {
namespace {

// Turns a captured frame into its E1 octets, then puts the packets of one stream back in sequence.
// ParseSatopFrame skips the link header, ParseUdp checks the IP and UDP lengths, and
// ParseSatopPayload strips RTP and the control word; the payload stays a view into the caller's
// frame. PseudowireOrder passes a packet in its place straight on, and copies one that comes early
// into held_ until Release can hand it out. Finish must follow the last Take, or packets waiting
// behind a gap never come out.
constexpr std::uint16_t kEtherTypeIpv4 = 0x0800;
constexpr std::uint16_t kEtherTypeIpv6 = 0x86DD;
constexpr std::uint16_t kEtherTypeVlan = 0x8100;
constexpr std::uint16_t kEtherTypeQinQ = 0x88A8;
constexpr int kEthernetHeader = 14;
constexpr int kVlanTag = 4;
constexpr int kCookedHeader = 16;
constexpr int kCooked2Header = 20;
constexpr std::uint8_t kIpProtocolUdp = 17;
constexpr int kIpv6Header = 40;
constexpr int kUdpHeader = 8;
constexpr std::uint16_t kIpv4FragmentMask = 0x3FFF;  // more fragments, offset
constexpr std::uint8_t kRtpCsrcMask = 0x0F;
constexpr std::uint8_t kControlWordZeroNibble = 0xF0;
constexpr std::uint8_t kControlWordLength = 0x3F;

// Reads 16 bits in network order without a bounds check: the caller has made sure that at + 1 is
// within bytes.
std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::optional<SatopPacket> ParseUdp(std::span<const std::uint8_t> ip, std::uint16_t ether_type) {
  std::span<const std::uint8_t> udp;
  if (ether_type == kEtherTypeIpv4) {
    if (ip.size() < 20 || (ip[0] >> 4) != 4) return std::nullopt;
    // The low nibble counts 32-bit words: 0x45 gives 5 * 4 = 20 octets, the least allowed; more
    // means options, which are skipped.
    const std::size_t header = (ip[0] & 0x0F) * 4u;
    const std::size_t total = Word(ip, 2);
    if (header < 20 || total < header || total > ip.size()) return std::nullopt;
    // The mask leaves out the don't-fragment bit (0x4000), so a whole packet that has it set still
    // passes.
    if ((Word(ip, 6) & kIpv4FragmentMask) != 0 || ip[9] != kIpProtocolUdp) return std::nullopt;
    // Cut at the IP total length, not at the end of the capture, so that Ethernet padding does not
    // pass for payload.
    udp = ip.subspan(header, total - header);
  } else if (ether_type == kEtherTypeIpv6) {
    if (ip.size() < kIpv6Header || (ip[0] >> 4) != 6 || ip[6] != kIpProtocolUdp) {
      return std::nullopt;
    }
    // Unlike IPv4's total length, this one leaves out the 40 header octets.
    const std::size_t length = Word(ip, 4);
    if (kIpv6Header + length > ip.size()) return std::nullopt;
    udp = ip.subspan(kIpv6Header, length);
  } else {
    return std::nullopt;
  }
  if (udp.size() < kUdpHeader) return std::nullopt;
  const std::size_t length = Word(udp, 4);
  if (length < kUdpHeader || length > udp.size()) return std::nullopt;
  std::optional<SatopPacket> packet =
      ParseSatopPayload(udp.subspan(kUdpHeader, length - kUdpHeader));
  if (!packet) return std::nullopt;
  packet->source_port = Word(udp, 0);
  packet->destination_port = Word(udp, 2);
  return packet;
}

}  // namespace

std::optional<SatopPacket> ParseSatopPayload(std::span<const std::uint8_t> payload) {
  SatopPacket packet;
  // The top two bits tell the two apart: RTP version 2 begins with 10, a control word with 0000. A
  // first octet of 0x82 means two CSRCs, so 12 + 4 * 2 = 20 octets are skipped.
  if (!payload.empty() && (payload[0] & kRtpVersionMask) == kRtpVersion2) {
    const std::size_t header = kRtpHeaderOctets + 4u * (payload[0] & kRtpCsrcMask);
    if (payload.size() < header) return std::nullopt;
    payload = payload.subspan(header);
    packet.rtp = true;
  }
  if (payload.size() < kControlWordOctets || (payload[0] & kControlWordZeroNibble) != 0) {
    return std::nullopt;
  }
  packet.local_failure = (payload[0] & kControlWordL) != 0;
  packet.remote_failure = (payload[0] & kControlWordR) != 0;
  packet.sequence = Word(payload, 2);
  // LEN, when set, is the length of the packet from the control word on (padding follows it on
  // a short Ethernet frame).
  const std::size_t length = payload[1] & kControlWordLength;
  // LEN counts the control word too: 36 in a 42-octet payload leaves 32 E1 octets and drops 6 of
  // padding. A LEN below 4 or beyond the payload is ignored, not refused.
  if (length != 0 && length >= kControlWordOctets && length <= payload.size()) {
    payload = payload.first(length);
  }
  packet.payload = payload.subspan(kControlWordOctets);
  return packet;
}

std::optional<SatopPacket> ParseSatopFrame(std::span<const std::uint8_t> frame, int link_type) {
  std::uint16_t ether_type = 0;
  std::size_t header = 0;
  switch (link_type) {
    case kLinkEthernet:
      if (frame.size() < kEthernetHeader) return std::nullopt;
      header = kEthernetHeader;
      ether_type = Word(frame, 12);
      // Each tag puts the next type 4 octets on: one tag gives the type at 16 and a header of 18.
      // After a third tag the type is still a VLAN one, which ParseUdp refuses.
      for (int tags = 0; tags < 2 && (ether_type == kEtherTypeVlan || ether_type == kEtherTypeQinQ);
           ++tags) {
        if (frame.size() < header + kVlanTag) return std::nullopt;
        ether_type = Word(frame, header + 2);
        header += kVlanTag;
      }
      break;
    case kLinkLinuxCooked:
      if (frame.size() < kCookedHeader) return std::nullopt;
      header = kCookedHeader;
      ether_type = Word(frame, 14);
      break;
    case kLinkLinuxCooked2:
      if (frame.size() < kCooked2Header) return std::nullopt;
      header = kCooked2Header;
      ether_type = Word(frame, 0);
      break;
    case kLinkRaw:
    case kLinkRawDlt:
      if (frame.empty()) return std::nullopt;
      // Raw IP has no type field, so the version nibble chooses; anything but 6 goes on as IPv4,
      // where ParseUdp checks for 4.
      ether_type = (frame[0] >> 4) == 6 ? kEtherTypeIpv6 : kEtherTypeIpv4;
      break;
    default:
      return std::nullopt;
  }
  return ParseUdp(frame.subspan(header), ether_type);
}

void PseudowireOrder::Take(const SatopPacket& packet, std::int64_t time_us,
                           std::vector<Piece>& out) {
  if (!started_) {
    started_ = true;
    next_ = packet.sequence;
  }
  if (payload_octets_ == 0 && !packet.payload.empty()) {
    payload_octets_ = static_cast<int>(packet.payload.size());
  }
  // The distance is taken modulo 65536, so it survives the wrap: next_ 65534 and sequence 1 give
  // 3. Half the range or more counts as behind.
  const std::uint16_t ahead = static_cast<std::uint16_t>(packet.sequence - next_);
  if (ahead >= 0x8000 || held_.contains(ahead)) {
    // Behind the next one expected: its place was given up on, or it came before.
    ++counts_.reordered;
    return;
  }
  // With 10 expected, 12 is held at 2 and not counted; 11 then comes at 1, below 2, and is.
  if (ahead > 0 || !held_.empty()) {
    // A later one than expected; and any packet that fills a gap came out of order.
    if (ahead < (held_.empty() ? 0u : held_.rbegin()->first)) ++counts_.reordered;
  }
  if (ahead == 0 && held_.empty()) {
    // In its place: handed on without a copy.
    out.push_back(
        Piece{time_us, false, packet.local_failure, packet.remote_failure, packet.payload, {}});
    ++next_;
    return;
  }
  // The packet's octets are the caller's and may be gone after this call, so a held piece owns a
  // copy.
  Piece piece{time_us,
              false,
              packet.local_failure,
              packet.remote_failure,
              {},
              std::vector<std::uint8_t>(packet.payload.begin(), packet.payload.end())};
  // Moving the piece keeps the vector's buffer, so this view stays valid through the map and into
  // out; a copied piece's view would still point into the source.
  piece.octets = piece.owned;
  held_.emplace(ahead, std::move(piece));
  Release(false, out);
}

void PseudowireOrder::Finish(std::vector<Piece>& out) { Release(true, out); }

// Hands out the run that starts at next_, and stops at a gap still worth waiting for unless
// everything is set. With 100 missing, 101 to 107 wait at 1 to 7; 108 at 8 gives 100 up, all eight
// follow, and next_ becomes 109.
void PseudowireOrder::Release(bool everything, std::vector<Piece>& out) {
  while (!held_.empty()) {
    auto first = held_.begin();
    if (first->first != 0) {
      // A gap before the first held packet: wait for it while the window allows.
      const std::uint32_t waited = held_.rbegin()->first;
      if (!everything && waited < static_cast<std::uint32_t>(kReorderWindowPackets)) return;
      const std::uint32_t missing = first->first;
      for (std::uint32_t i = 0; i < missing; ++i) {
        Piece lost{first->second.time_us,
                   true,
                   false,
                   false,
                   {},
                   std::vector<std::uint8_t>(payload_octets_, kLostOctet)};
        lost.octets = lost.owned;
        out.push_back(std::move(lost));
      }
      counts_.lost += missing;
      // Keys are distances from next_, so they must shift by as much as next_ moves; the first
      // held piece is then at 0 and goes out on the next pass.
      std::map<std::uint32_t, Piece> shifted;
      for (auto& [ahead, piece] : held_) shifted.emplace(ahead - missing, std::move(piece));
      held_ = std::move(shifted);
      next_ = static_cast<std::uint16_t>(next_ + missing);
      continue;
    }
    out.push_back(std::move(first->second));
    held_.erase(first);
    std::map<std::uint32_t, Piece> shifted;
    for (auto& [ahead, piece] : held_) shifted.emplace(ahead - 1, std::move(piece));
    held_ = std::move(shifted);
    ++next_;
  }
}

}  // namespace veltrano::e1
