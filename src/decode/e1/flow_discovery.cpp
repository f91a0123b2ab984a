// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/e1/flow_discovery.h"

#include "decode/e1/satop.h"

namespace veltrano::e1 {

// Tallies SAToP frames by UDP destination port, keeping for each port the set of distinct payload
// sizes seen. Result() judges that tally without changing it, so it can be asked again as more
// frames come in.
void FlowDiscovery::Take(std::span<const std::uint8_t> frame, int link_type) {
  const auto satop = ParseSatopFrame(frame, link_type);
  if (!satop || satop->payload.empty()) return;
  flows_[satop->destination_port].insert(satop->payload.size());
  ++seen_;
}

std::variant<FlowDiscovery::Pair, std::string> FlowDiscovery::Result() const {
  if (flows_.empty()) return std::string("no SAToP packets (UDP with a control word)");
  std::string ports;
  for (const auto& [port, sizes] : flows_) {
    ports += (ports.empty() ? "" : ", ") + std::to_string(port);
  }
  if (flows_.size() != 2) {
    return std::to_string(flows_.size()) + " SAToP flows (UDP ports " + ports +
           "), not a pair; name the pair with fwd=PORT,bwd=PORT";
  }
  // The map is ordered by port, so begin() is the lower one whichever came first.
  const auto& forward = *flows_.begin();
  const auto& backward = *flows_.rbegin();
  // Whole sets are compared: {256} against {128, 256} is refused.
  if (forward.second != backward.second) {
    return "the two SAToP flows (UDP ports " + ports +
           ") are not a pair: their payloads differ in size";
  }
  return Pair{forward.first, backward.first};
}

}  // namespace veltrano::e1
