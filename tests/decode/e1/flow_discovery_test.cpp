// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/e1/flow_discovery.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "doubles/e1_streams.h"
#include "doubles/memory_span_inputs.h"

namespace veltrano::e1 {
namespace {

// The discovery over a capture's packets, until it has seen enough.
std::variant<FlowDiscovery::Pair, std::string> Discover(const std::string& pcap) {
  // The capture is served from memory under the name "c", which must be the same where it is
  // stored and where it is opened.
  MemoryCaptures captures;
  captures.captures["c"] = pcap;
  auto capture = captures.OpenFile("c");
  FlowDiscovery discovery;
  CapturedPacket packet;
  // complete() is asked before the next packet is read, so nothing is read past the packet that
  // settles the pair. A capture that ends first also leaves the loop, and Result() then holds the
  // text instead of a pair.
  while (!discovery.complete() && capture->Next(packet) == PacketCapture::Status::kPacket) {
    discovery.Take(packet.bytes, capture->link_type());
  }
  return discovery.Result();
}

std::string Capture(const e1_streams::SatopDesign& design) {
  const auto calls = e1_streams::DesignedCalls();
  return e1_streams::BuildSatopPcap(e1_streams::BuildDirection(calls, Direction::kForward, 800),
                                    e1_streams::BuildDirection(calls, Direction::kBackward, 800),
                                    design);
}

TEST(FlowDiscoveryTest, TheLowerOfTwoPortsIsForward) {
  // The design's forward direction gets the higher port, so the order must come from the port
  // numbers alone: 50002 is reported as forward although the design sends backward on it.
  e1_streams::SatopDesign design;
  design.forward.port = 50010;
  design.backward.port = 50002;
  design.other_port = 53;  // other traffic among them counts for nothing
  design.other_every = 3;
  const auto result = Discover(Capture(design));
  ASSERT_TRUE(std::holds_alternative<FlowDiscovery::Pair>(result));
  EXPECT_EQ(std::get<FlowDiscovery::Pair>(result).forward_port, 50002);
  EXPECT_EQ(std::get<FlowDiscovery::Pair>(result).backward_port, 50010);
}

TEST(FlowDiscoveryTest, NoPairIsSaidWithThePortsSeen) {
  EXPECT_EQ(std::get<std::string>(Discover(e1_streams::BuildOtherTrafficPcap(100, 0))),
            "no SAToP packets (UDP with a control word)");
  // Both directions share one port here, so they count as a single flow and the message lists the
  // port once.
  e1_streams::SatopDesign one;
  one.backward.port = one.forward.port;
  EXPECT_EQ(std::get<std::string>(Discover(Capture(one))),
            "1 SAToP flows (UDP ports 50000), not a pair; name the pair with fwd=PORT,bwd=PORT");
}

}  // namespace
}  // namespace veltrano::e1
