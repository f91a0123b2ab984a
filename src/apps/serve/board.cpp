// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/board.h"

#include <algorithm>

namespace veltrano::serve {

using json = nlohmann::ordered_json;

// Keeps the followed trunks and renders them as text for other threads. The JSON and SVG views
// lock mutex_ themselves and return finished strings, so no trunk pointer escapes the lock. Add,
// Remove, Find and PublishState take no lock of their own and rely on the caller's; calling a view
// while holding it would lock the same mutex twice.
Board::Board(const analysis::Limits& limits, UnixTime unix_time)
    : limits_(limits), unix_time_(std::move(unix_time)), metrics_(limits) {}

LiveTrunk& Board::Add(const std::string& name, const std::string& source,
                      std::optional<SignallingType> system) {
  // Owned through a pointer, so the reference returned stays valid as the vector grows, until
  // Remove.
  trunks_.push_back(
      std::make_unique<LiveTrunk>(name, source, system, limits_, events_, metrics_, unix_time_));
  return *trunks_.back();
}

void Board::Remove(const std::string& name) {
  std::erase_if(trunks_, [&](const auto& trunk) { return trunk->name() == name; });
}

LiveTrunk* Board::Find(const std::string& name) {
  for (const auto& trunk : trunks_) {
    if (trunk->name() == name) return trunk.get();
  }
  return nullptr;
}

void Board::PublishState(const LiveTrunk& trunk) {
  json state = trunk.State();
  json event = {{"type", "state"}};
  // The ordered JSON keeps "type" first; a "type" key in the state would overwrite it.
  event.update(state);
  events_.Publish("state", event.dump());
}

std::string Board::TrunksJson() {
  const std::lock_guard lock(mutex_);
  json all = json::array();
  for (const auto& trunk : trunks_) all.push_back(trunk->State());
  return all.dump();
}

std::optional<std::string> Board::TrunkJson(const std::string& name) {
  const std::lock_guard lock(mutex_);
  const LiveTrunk* trunk = Find(name);
  if (!trunk) return std::nullopt;
  return trunk->State().dump();
}

std::optional<std::string> Board::CallsJson(const std::string& name, int since) {
  const std::lock_guard lock(mutex_);
  const LiveTrunk* trunk = Find(name);
  if (!trunk) return std::nullopt;
  return trunk->CallsSince(since).dump();
}

std::optional<std::string> Board::DiagramSvg(const std::string& name) {
  const std::lock_guard lock(mutex_);
  const LiveTrunk* trunk = Find(name);
  if (!trunk) return std::nullopt;
  // An empty string means followed but without a diagram; nullopt means not followed.
  return trunk->DiagramSvg().value_or(std::string());
}

}  // namespace veltrano::serve
