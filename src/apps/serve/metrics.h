// SPDX-License-Identifier: GPL-3.0-or-later
// The metrics of the followed trunks in the Prometheus text exposition format, through
// prometheus-cpp: per trunk (label "trunk") the line code and the phase as gauges (the phase one
// series per phase name, 1 for the phase the line stands in), the changes, the calls by outcome,
// the metering pulses and the findings by kind as counters, histograms of the
// seizure-acknowledgement delay, the time to answer and the conversation, and the time of the
// last change; per span whose channels are followed (label "span") its alarms as gauges (label
// "alarm", "direction") and the pseudowire's lost and reordered packets as counters; and, once,
// the timing limits in force.
//
// Each trunk's and each span's series lie in a registry of their own, a group, whose sample
// lines are kept as prometheus-cpp's TextSerializer last wrote them, family by family. A scrape
// serialises again only the groups that changed since the last one; the exposition is those
// pieces in order, family by family, each family's HELP and TYPE once (written by the same
// serializer) and then every group's lines of it, served from where they lie: a change costs
// the serialising of its trunk, not that of every trunk.
#pragma once

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/metric_type.h>
#include <prometheus/registry.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/call_analysis.h"
#include "engine/limits.h"
#include "systems/machines.h"
#include "decode/e1/span.h"

namespace veltrano::serve {

// The outcomes a call is counted under: answered, not answered, busy (a busy call is not
// answered and is counted under busy only).
enum class CallOutcome : std::uint8_t { kAnswered, kNotAnswered, kBusy };
inline constexpr int kCallOutcomeCount = 3;
std::string_view CallOutcomeName(CallOutcome outcome);  // "answered", "not_answered", "busy"
CallOutcome OutcomeOf(const analysis::Call& call);

// The alarms of a span exported: the line's five, then the pseudowire's two failure flags.
inline constexpr int kSpanAlarmCount = e1::kAlarmKinds + 2;
// The alarm's name as span.events and the "alarm" label write it.
std::string_view SpanAlarmName(int alarm);

class TrunkMetrics;
class SpanMetrics;

// The families of the exposition, in its order.
enum class FamilyId : std::uint8_t {
  kLineCode,
  kPhase,
  kChanges,
  kCalls,
  kMetering,
  kFindings,
  kSeizureAck,
  kAnswer,
  kConversation,
  kLastChange,
  kLimits,
  kSpanAlarm,
  kPacketsLost,
  kPacketsReordered,
};
inline constexpr int kFamilyCount = 14;

// Text by family of the exposition: a family's HELP and TYPE lines, or a group's samples of it.
using FamilyTexts = std::array<std::string, kFamilyCount>;

// A group of series that change together (one trunk's, one span's, the limits), in a registry
// of its own, and their sample lines as last serialised, by family.
struct SeriesGroup {
  prometheus::Registry registry;
  std::atomic<bool> changed{true};
  std::shared_ptr<const FamilyTexts> samples;
  // The group's series have changed: its lines are to be written again.
  void Touched() { changed.store(true); }
};

// One exposition as its pieces, which stay as they are while it is served: each family's HELP
// and TYPE, then every group's samples of it; a family without samples left out, as the library
// leaves it out.
class Exposition {
 public:
  std::size_t size() const { return size_; }
  // Hands its bytes from offset on, length of them, to write in runs, in order, until write
  // says no; false then.
  bool Write(std::size_t offset, std::size_t length,
             const std::function<bool(std::string_view)>& write) const;
  std::string Text() const;

 private:
  friend class Metrics;
  std::shared_ptr<const FamilyTexts> heads_;
  std::vector<std::shared_ptr<const FamilyTexts>> groups_;
  std::array<bool, kFamilyCount> present_{};
  std::size_t size_ = 0;
};

class Metrics {
 public:
  explicit Metrics(const analysis::Limits& limits);
  ~Metrics();
  // The series of a new trunk; they go when it is handed back to Remove.
  std::unique_ptr<TrunkMetrics> Add(const std::string& trunk);
  void Remove(TrunkMetrics& trunk);
  // The series of a span; they go when it is handed back to RemoveSpan.
  std::unique_ptr<SpanMetrics> AddSpan(const std::string& span);
  void RemoveSpan(SpanMetrics& span);
  // The exposition of every series. It is made anew only when a series has changed since the
  // last one, and then only the groups that changed are serialised again.
  std::shared_ptr<const Exposition> Current();
  std::string Text() { return Current()->Text(); }

 private:
  friend class TrunkMetrics;
  friend class SpanMetrics;
  void Changed() { generation_.fetch_add(1); }
  // After a group's series are set, so that a scrape that sees the mark sees what was set.
  void Touched(SeriesGroup& group) {
    group.Touched();
    Changed();
  }
  void Leave(SeriesGroup& group);
  std::atomic<std::uint64_t> generation_{1};
  // Held while the exposition is made and while a group joins or leaves.
  std::mutex text_mutex_;
  std::uint64_t text_generation_ = 0;
  std::shared_ptr<const Exposition> current_;
  // Each family's HELP and TYPE lines.
  std::shared_ptr<const FamilyTexts> heads_;
  SeriesGroup limits_;
  // The trunks' groups in the order they came, then the limits, then the spans'.
  std::vector<SeriesGroup*> groups_;
};

// One trunk's series.
class TrunkMetrics {
 public:
  TrunkMetrics(Metrics& metrics, const std::string& trunk);
  void Change(LineCode code, analysis::Phase phase, double unix_seconds);
  void Finding(analysis::FindingKind kind);
  // Metering pulses as they come (the call in progress counts them).
  void Metering(int pulses);
  void CallEnded(const analysis::Call& call);

 private:
  friend class Metrics;
  Metrics& metrics_;
  SeriesGroup group_;
  prometheus::Gauge& code_;
  std::array<prometheus::Gauge*, analysis::kPhaseCount> phase_{};
  analysis::Phase shown_phase_ = analysis::Phase::kUnknown;
  prometheus::Counter& changes_;
  std::array<prometheus::Counter*, kCallOutcomeCount> calls_{};
  prometheus::Counter& metering_;
  std::array<prometheus::Counter*, analysis::kFindingKindCount> findings_{};
  prometheus::Histogram& seizure_ack_;
  prometheus::Histogram& answer_;
  prometheus::Histogram& conversation_;
  prometheus::Gauge& last_change_;
};

// One span's series.
class SpanMetrics {
 public:
  SpanMetrics(Metrics& metrics, const std::string& span);
  void Alarm(int alarm, e1::Direction direction, bool active);
  void PacketsLost(e1::Direction direction, std::int64_t count);
  void PacketsReordered(e1::Direction direction, std::int64_t count);
  // Every alarm cleared (the events are read anew).
  void ClearAlarms();

 private:
  friend class Metrics;
  Metrics& metrics_;
  SeriesGroup group_;
  std::array<std::array<prometheus::Gauge*, e1::kDirections>, kSpanAlarmCount> alarm_{};
  std::array<prometheus::Counter*, e1::kDirections> lost_{};
  std::array<prometheus::Counter*, e1::kDirections> reordered_{};
};

}  // namespace veltrano::serve
