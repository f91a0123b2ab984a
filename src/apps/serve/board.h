// SPDX-License-Identifier: GPL-3.0-or-later
// Every followed trunk, with the event hub and the metrics they feed, behind one lock: the
// follower changes them while the HTTP service's threads read them.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/limits.h"
#include "apps/serve/event_hub.h"
#include "apps/serve/live_trunk.h"
#include "apps/serve/metrics.h"

namespace veltrano::serve {

class Board {
 public:
  Board(const analysis::Limits& limits, UnixTime unix_time);

  // Held while a trunk is changed.
  std::mutex& mutex() { return mutex_; }
  EventHub& events() { return events_; }
  Metrics& metrics() { return metrics_; }

  // With the lock held:
  LiveTrunk& Add(const std::string& name, const std::string& source,
                 std::optional<SignallingType> system);
  void Remove(const std::string& name);
  LiveTrunk* Find(const std::string& name);
  const std::vector<std::unique_ptr<LiveTrunk>>& trunks() const { return trunks_; }
  // Publishes the trunk's state as a "state" event (after a batch of its text).
  void PublishState(const LiveTrunk& trunk);

  // The views, each taking the lock. Nothing for a trunk that is not followed.
  std::string TrunksJson();
  std::optional<std::string> TrunkJson(const std::string& name);
  std::optional<std::string> CallsJson(const std::string& name, int since);
  // The diagram of the trunk's call in progress or last call; an empty text before any change.
  std::optional<std::string> DiagramSvg(const std::string& name);
  std::shared_ptr<const serve::Exposition> Exposition() { return metrics_.Current(); }
  std::string MetricsText() { return metrics_.Text(); }

 private:
  std::mutex mutex_;
  analysis::Limits limits_;
  UnixTime unix_time_;
  EventHub events_;
  Metrics metrics_;
  std::vector<std::unique_ptr<LiveTrunk>> trunks_;
};

}  // namespace veltrano::serve
