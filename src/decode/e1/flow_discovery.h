// SPDX-License-Identifier: GPL-3.0-or-later
// Which two pseudowires of a capture are a span's when the setting names no ports: the UDP
// destination ports of its first SAToP packets must be exactly two, their payloads of the same
// sizes; the lower port is taken as forward. A pure function of the frames given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <variant>

namespace veltrano::e1 {

// How many SAToP packets are looked at to find the two pseudowires.
inline constexpr int kFlowDiscoveryPackets = 64;

class FlowDiscovery {
 public:
  struct Pair {
    std::uint16_t forward_port;
    std::uint16_t backward_port;
  };
  // A captured frame of link_type; another protocol's or an empty payload counts for nothing.
  void Take(std::span<const std::uint8_t> frame, int link_type);
  // Enough SAToP packets have been seen.
  bool complete() const { return seen_ >= kFlowDiscoveryPackets; }
  // The pair, or what keeps the packets seen from being one (a line for after the capture's
  // name: "no SAToP packets (UDP with a control word)", "3 SAToP flows (UDP ports 1, 2, 3), not
  // a pair; ...").
  std::variant<Pair, std::string> Result() const;

 private:
  std::map<std::uint16_t, std::set<std::size_t>> flows_;  // port: payload sizes
  int seen_ = 0;
};

}  // namespace veltrano::e1
