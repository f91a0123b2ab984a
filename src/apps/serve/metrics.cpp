// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/metrics.h"

#include <prometheus/text_serializer.h>

#include <algorithm>

#include "formats/span_events.h"

namespace veltrano::serve {
namespace {

using prometheus::Histogram;

// Keeps the Prometheus series of trunks, spans and limits, and builds the exposition text from
// them. TrunkMetrics and SpanMetrics set values in a registry of their own, then mark their group
// and raise the shared generation. Current compares that generation with the one it last built
// for, serialises the marked groups again and shares the kept text of the others. The resulting
// Exposition is a list of shared pieces that Write can hand out from any offset. Groups are owned
// by the callers of Add and AddSpan, which must hand them back before destroying them.
constexpr std::string_view kOutcomeNames[] = {"answered", "not_answered", "busy"};

// Bucket bounds in seconds: the acknowledgement comes in milliseconds, the answer in seconds,
// a conversation lasts minutes.
const Histogram::BucketBoundaries kSeizureAckBuckets = {0.005, 0.01, 0.02, 0.05, 0.1,
                                                        0.2,   0.5,  1,    2,    5};
// Each bound is an inclusive upper limit and the library adds a last bucket without one: an answer
// after 7 seconds is first counted under 10, one after 400 only in that last bucket.
const Histogram::BucketBoundaries kAnswerBuckets = {1, 2, 5, 10, 20, 30, 60, 120, 300};
const Histogram::BucketBoundaries kConversationBuckets = {10,  30,   60,   120, 300,
                                                          600, 1800, 3600, 7200};

constexpr double kMicrosecondsPerSecondF = 1e6;

// The analysis counts in microseconds and the exposition in seconds; the division is in floating
// point, so 1,500,000 gives 1.5 and not 1.
double Seconds(std::int64_t us) { return static_cast<double>(us) / kMicrosecondsPerSecondF; }

// One row of the family table. Info finds a row by using the id as an index, so the rows must
// stand in the order of FamilyId, and a new family needs its enumerator, its row and a higher
// kFamilyCount together.
struct FamilyInfo {
  FamilyId id;
  std::string_view name;
  std::string_view help;
  prometheus::MetricType type;
};

using prometheus::MetricType;

// The exposition's families, in its order.
constexpr FamilyInfo kFamilies[kFamilyCount] = {
    {FamilyId::kLineCode, "veltrano_line_code",
     "The LineCode (0 to 15) the trunk's four signalling bits stand on", MetricType::Gauge},
    {FamilyId::kPhase, "veltrano_phase", "1 for the phase the trunk stands in, 0 for the others",
     MetricType::Gauge},
    {FamilyId::kChanges, "veltrano_changes_total", "Changes of the four signalling bits",
     MetricType::Counter},
    {FamilyId::kCalls, "veltrano_calls_total", "Calls ended, by outcome", MetricType::Counter},
    {FamilyId::kMetering, "veltrano_metering_pulses_total", "Metering pulses of the calls ended",
     MetricType::Counter},
    {FamilyId::kFindings, "veltrano_findings_total", "Findings of the analysis, by kind",
     MetricType::Counter},
    {FamilyId::kSeizureAck, "veltrano_seizure_ack_seconds",
     "The delay from the seizure to its acknowledgement", MetricType::Histogram},
    {FamilyId::kAnswer, "veltrano_answer_seconds",
     "The time from the seizure to the answer, of answered calls", MetricType::Histogram},
    {FamilyId::kConversation, "veltrano_conversation_seconds",
     "The conversation of answered calls, from the answer to the clear", MetricType::Histogram},
    {FamilyId::kLastChange, "veltrano_last_change_timestamp_seconds",
     "When the trunk last changed, in seconds since 1970-01-01 UTC", MetricType::Gauge},
    {FamilyId::kLimits, "veltrano_limit_seconds",
     "The timing limits the analysis holds the trunks to", MetricType::Gauge},
    {FamilyId::kSpanAlarm, "veltrano_span_alarm",
     "1 while the span's alarm stands in the direction, 0 otherwise", MetricType::Gauge},
    {FamilyId::kPacketsLost, "veltrano_span_packets_lost_total",
     "Packets of the span's pseudowire lost, by direction", MetricType::Counter},
    {FamilyId::kPacketsReordered, "veltrano_span_packets_reordered_total",
     "Packets of the span's pseudowire out of order, by direction", MetricType::Counter},
};

const FamilyInfo& Info(FamilyId id) { return kFamilies[static_cast<int>(id)]; }

// The way back from a name to its place in the table, needed because a registry's collected
// families carry only their names.
FamilyId IdOf(std::string_view name) {
  for (const FamilyInfo& info : kFamilies) {
    if (info.name == name) return info.id;
  }
  return FamilyId::kLimits;  // not reached: every family of a group is one of the table's
}

// The family in the group's registry, under the table's name and help.
template <typename Builder>
auto& Register(Builder builder, SeriesGroup& group, FamilyId id) {
  // Each group has a registry of its own, so the same family is registered once per group. Name
  // and help come from the table in each case, which keeps the groups' samples fit to stand under
  // one shared heading.
  const FamilyInfo& info = Info(id);
  return builder.Name(std::string(info.name)).Help(std::string(info.help)).Register(group.registry);
}

}  // namespace

std::string_view SpanAlarmName(int alarm) {
  // The alarms of an E1 direction, then the two pseudowire failures, as the observations count
  // them.
  return AlarmName(AlarmKind(alarm));
}

std::string_view CallOutcomeName(CallOutcome outcome) {
  // The names are indexed by the enumerator's value, so kOutcomeNames must keep the order of
  // CallOutcome.
  return kOutcomeNames[static_cast<int>(outcome)];
}

CallOutcome OutcomeOf(const analysis::Call& call) {
  // The answer is looked at first: a call with both an answer and the busy mark counts as
  // answered, and each call falls under exactly one outcome.
  if (call.answer) return CallOutcome::kAnswered;
  return call.busy ? CallOutcome::kBusy : CallOutcome::kNotAnswered;
}

Metrics::Metrics(const analysis::Limits& limits) {
  // Serialising a family that has no metrics yields just its HELP and TYPE lines. They do not
  // change afterwards, so they are made once here and shared by all expositions.
  const prometheus::TextSerializer serializer;
  auto heads = std::make_shared<FamilyTexts>();
  for (const FamilyInfo& info : kFamilies) {
    (*heads)[static_cast<int>(info.id)] = serializer.Serialize(
        {prometheus::MetricFamily{std::string(info.name), std::string(info.help), info.type, {}}});
  }
  heads_ = std::move(heads);
  auto& family = Register(prometheus::BuildGauge(), limits_, FamilyId::kLimits);
  for (const analysis::LimitInfo& info : analysis::LimitTable()) {
    // The limits are set once and their group is not touched again; its changed mark starts true,
    // so the first scrape serialises it and later ones reuse the text.
    family.Add({{"name", std::string(info.name)}}).Set(Seconds(limits[info.limit]));
  }
  groups_.push_back(&limits_);
}

Metrics::~Metrics() = default;

std::unique_ptr<TrunkMetrics> Metrics::Add(const std::string& trunk) {
  // The series are built before the lock is taken, so registering them does not hold up a scrape.
  // The group lies inside the heap object, so its address stays good when the unique_ptr is moved.
  auto series = std::make_unique<TrunkMetrics>(*this, trunk);
  {
    const std::lock_guard lock(text_mutex_);
    // Inserting just before the limits keeps the trunks in the order they came, ahead of the
    // limits and the spans.
    groups_.insert(std::find(groups_.begin(), groups_.end(), &limits_), &series->group_);
  }
  // Raised once the group is in the list, so a scrape that sees the new generation finds the group
  // there too.
  Changed();
  return series;
}

void Metrics::Remove(TrunkMetrics& trunk) { Leave(trunk.group_); }

std::unique_ptr<SpanMetrics> Metrics::AddSpan(const std::string& span) {
  auto series = std::make_unique<SpanMetrics>(*this, span);
  {
    const std::lock_guard lock(text_mutex_);
    groups_.push_back(&series->group_);
  }
  Changed();
  return series;
}

void Metrics::RemoveSpan(SpanMetrics& span) { Leave(span.group_); }

void Metrics::Leave(SeriesGroup& group) {
  {
    const std::lock_guard lock(text_mutex_);
    // The lock makes this wait for an exposition being built, so once it returns no scrape reads
    // the group and its owner may destroy it. Expositions handed out earlier hold the sample texts
    // by shared pointer and stay readable.
    std::erase(groups_, &group);
  }
  Changed();
}

std::shared_ptr<const Exposition> Metrics::Current() {
  const std::lock_guard lock(text_mutex_);
  // Read before any group is serialised. If it is 7 here and a change makes it 8 meanwhile, 7 is
  // stored below and the next scrape builds again; reading it afterwards could pass over that
  // change. The stored value starts at 0 and the counter at 1, so the first call builds.
  const std::uint64_t generation = generation_.load();
  if (generation == text_generation_ && current_) return current_;
  auto exposition = std::make_shared<Exposition>();
  exposition->heads_ = heads_;
  // The groups changed since the last exposition are serialised again, each family's lines
  // without its HELP and TYPE (the TYPE line the serializer writes first is cut).
  const prometheus::TextSerializer serializer;
  for (SeriesGroup* group : groups_) {
    // The mark is cleared before the registry is collected: a change that comes during the
    // collecting sets it again and is picked up next time. Clearing it afterwards could wipe out
    // that mark.
    if (group->changed.exchange(false) || !group->samples) {
      auto samples = std::make_shared<FamilyTexts>();
      for (prometheus::MetricFamily& family : group->registry.Collect()) {
        // With an empty help the serializer writes no HELP line, which leaves TYPE as the first
        // line to cut.
        family.help.clear();
        std::string text = serializer.Serialize({family});
        text.erase(0, text.find('\n') + 1);
        (*samples)[static_cast<int>(IdOf(family.name))] = std::move(text);
      }
      // A new array replaces the old one instead of being written over it, as earlier expositions
      // may still be serving the old text.
      group->samples = std::move(samples);
    }
    exposition->groups_.push_back(group->samples);
    for (int f = 0; f < kFamilyCount; ++f) {
      // size_ must equal what Write hands out in full: the samples of all groups, plus the heading
      // of each family that has samples. A heading of 90 bytes over two groups of 40 makes 170.
      const std::size_t size = (*group->samples)[f].size();
      exposition->size_ += size;
      if (size > 0) exposition->present_[f] = true;
    }
  }
  for (int f = 0; f < kFamilyCount; ++f) {
    if (exposition->present_[f]) exposition->size_ += (*heads_)[f].size();
  }
  current_ = std::move(exposition);
  text_generation_ = generation;
  return current_;
}

bool Exposition::Write(std::size_t offset, std::size_t length,
                       const std::function<bool(std::string_view)>& write) const {
  // Takes one piece of the whole text, using up offset first and then length. With pieces of 10
  // and 20 bytes, offset 12 and length 5, the first is skipped and leaves offset 2; the second
  // gives its bytes 2 to 6 and length reaches 0, which ends the loops. An empty piece is passed
  // over without a call to write.
  const auto piece = [&](const std::string& text) {
    if (offset >= text.size()) {
      offset -= text.size();
      return true;
    }
    const std::string_view part = std::string_view(text).substr(offset, length);
    offset = 0;
    length -= part.size();
    return write(part);
  };
  for (int f = 0; f < kFamilyCount && length > 0; ++f) {
    if (!present_[f]) continue;
    if (!piece((*heads_)[f])) return false;
    for (std::size_t g = 0; g < groups_.size() && length > 0; ++g) {
      if (!piece((*groups_[g])[f])) return false;
    }
  }
  // Also reached when the text ends before length is used up; false means only that write refused.
  return true;
}

std::string Exposition::Text() const {
  std::string text;
  text.reserve(size_);
  // The writer never refuses, so the result needs no check.
  Write(0, size_, [&](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

TrunkMetrics::TrunkMetrics(Metrics& metrics, const std::string& trunk)
    : metrics_(metrics),
      code_(
          Register(prometheus::BuildGauge(), group_, FamilyId::kLineCode).Add({{"trunk", trunk}})),
      changes_(
          Register(prometheus::BuildCounter(), group_, FamilyId::kChanges).Add({{"trunk", trunk}})),
      metering_(Register(prometheus::BuildCounter(), group_, FamilyId::kMetering)
                    .Add({{"trunk", trunk}})),
      seizure_ack_(Register(prometheus::BuildHistogram(), group_, FamilyId::kSeizureAck)
                       .Add({{"trunk", trunk}}, kSeizureAckBuckets)),
      answer_(Register(prometheus::BuildHistogram(), group_, FamilyId::kAnswer)
                  .Add({{"trunk", trunk}}, kAnswerBuckets)),
      conversation_(Register(prometheus::BuildHistogram(), group_, FamilyId::kConversation)
                        .Add({{"trunk", trunk}}, kConversationBuckets)),
      last_change_(Register(prometheus::BuildGauge(), group_, FamilyId::kLastChange)
                       .Add({{"trunk", trunk}})) {
  // A series is made for every phase, outcome and finding kind at once, so each is exposed at 0
  // before its first event and the methods below can index the arrays without a null check.
  auto& phases = Register(prometheus::BuildGauge(), group_, FamilyId::kPhase);
  for (int p = 0; p < analysis::kPhaseCount; ++p) {
    phase_[p] = &phases.Add(
        {{"trunk", trunk}, {"phase", std::string(analysis::PhaseName(analysis::Phase(p)))}});
  }
  // The phase shown at the start gets its 1 here, because Change writes the phase gauges only when
  // the phase differs from shown_phase_.
  phase_[static_cast<int>(shown_phase_)]->Set(1);
  auto& calls = Register(prometheus::BuildCounter(), group_, FamilyId::kCalls);
  for (int o = 0; o < kCallOutcomeCount; ++o) {
    calls_[o] = &calls.Add({{"trunk", trunk}, {"outcome", std::string(kOutcomeNames[o])}});
  }
  auto& findings = Register(prometheus::BuildCounter(), group_, FamilyId::kFindings);
  for (int k = 0; k < analysis::kFindingKindCount; ++k) {
    findings_[k] =
        &findings.Add({{"trunk", trunk},
                       {"kind", std::string(analysis::FindingKindName(analysis::FindingKind(k)))}});
  }
}

void TrunkMetrics::Change(LineCode code, analysis::Phase phase, double unix_seconds) {
  code_.Set(code);
  // Only the phase left and the phase entered are written; shown_phase_ remembers which gauge
  // holds the 1.
  if (phase != shown_phase_) {
    phase_[static_cast<int>(shown_phase_)]->Set(0);
    phase_[static_cast<int>(phase)]->Set(1);
    shown_phase_ = phase;
  }
  changes_.Increment();
  last_change_.Set(unix_seconds);
  metrics_.Touched(group_);
}

void TrunkMetrics::Finding(analysis::FindingKind kind) {
  findings_[static_cast<int>(kind)]->Increment();
  metrics_.Touched(group_);
}

void TrunkMetrics::Metering(int pulses) {
  // Pulses are added here alone. CallEnded leaves this counter as it is, so pulses reported during
  // a call are not counted again at its end.
  metering_.Increment(pulses);
  metrics_.Touched(group_);
}

void TrunkMetrics::CallEnded(const analysis::Call& call) {
  calls_[static_cast<int>(OutcomeOf(call))]->Increment();
  // The acknowledgement is already a delay, while the answer is a point in time from which the
  // start is taken: a start at 1,000,000 and an answer at 9,500,000 are observed as 8.5 seconds.
  // Calls without an acknowledgement or an answer add nothing to the histograms, so their counts
  // can be lower than the number of calls.
  if (call.seizure_ack) seizure_ack_.Observe(Seconds(*call.seizure_ack));
  if (call.answer) {
    answer_.Observe(Seconds(*call.answer - call.start));
    conversation_.Observe(Seconds(call.ConversationTime()));
  }
  metrics_.Touched(group_);
}

SpanMetrics::SpanMetrics(Metrics& metrics, const std::string& span) : metrics_(metrics) {
  auto& alarms = Register(prometheus::BuildGauge(), group_, FamilyId::kSpanAlarm);
  auto& lost = Register(prometheus::BuildCounter(), group_, FamilyId::kPacketsLost);
  auto& reordered = Register(prometheus::BuildCounter(), group_, FamilyId::kPacketsReordered);
  // As with the trunks, each combination of alarm and direction exists from the start at 0, so a
  // span without alarms still shows its series.
  for (int d = 0; d < e1::kDirections; ++d) {
    const std::string direction(DirectionName(Direction(d)));
    for (int a = 0; a < kSpanAlarmCount; ++a) {
      alarm_[a][d] = &alarms.Add(
          {{"span", span}, {"alarm", std::string(SpanAlarmName(a))}, {"direction", direction}});
    }
    lost_[d] = &lost.Add({{"span", span}, {"direction", direction}});
    reordered_[d] = &reordered.Add({{"span", span}, {"direction", direction}});
  }
}

void SpanMetrics::Alarm(int alarm, e1::Direction direction, bool active) {
  // The alarm number indexes the array directly and must lie from 0 to kSpanAlarmCount - 1, in the
  // numbering SpanAlarmName uses.
  alarm_[alarm][static_cast<int>(direction)]->Set(active ? 1 : 0);
  metrics_.Touched(group_);
}

void SpanMetrics::PacketsLost(e1::Direction direction, std::int64_t count) {
  // The count is what has been lost since the last report, not a running total, as it is added to
  // the counter.
  lost_[static_cast<int>(direction)]->Increment(static_cast<double>(count));
  metrics_.Touched(group_);
}

void SpanMetrics::PacketsReordered(e1::Direction direction, std::int64_t count) {
  reordered_[static_cast<int>(direction)]->Increment(static_cast<double>(count));
  metrics_.Touched(group_);
}

void SpanMetrics::ClearAlarms() {
  // Only the alarm gauges go back to 0; the packet counters keep their values.
  for (const auto& directions : alarm_) {
    for (prometheus::Gauge* gauge : directions) gauge->Set(0);
  }
  metrics_.Touched(group_);
}

}  // namespace veltrano::serve
