// SPDX-License-Identifier: GPL-3.0-or-later
#include "serve/metrics.h"

#include <prometheus/text_serializer.h>

namespace veltrano::serve {
namespace {

using prometheus::Histogram;

// Indexed by the value of CallOutcome, so the order here must match the enumerators.
constexpr std::string_view kOutcomeNames[] = {"answered", "not_answered", "busy"};

// Bucket bounds in seconds: the acknowledgement comes in milliseconds, the answer in seconds,
// a conversation lasts minutes.
const Histogram::BucketBoundaries kSeizureAckBuckets = {0.005, 0.01, 0.02, 0.05, 0.1,
                                                        0.2,   0.5,  1,    2,    5};
const Histogram::BucketBoundaries kAnswerBuckets = {1, 2, 5, 10, 20, 30, 60, 120, 300};
const Histogram::BucketBoundaries kConversationBuckets = {10,  30,   60,   120, 300,
                                                          600, 1800, 3600, 7200};

constexpr double kMicrosecondsPerSecondF = 1e6;

// Spans arrive in whole microseconds and Prometheus expects seconds: 20000 gives 0.02, which still
// counts in the 0.02 bucket because bucket bounds are inclusive.
double Seconds(std::int64_t us) { return static_cast<double>(us) / kMicrosecondsPerSecondF; }

}  // namespace

// Numbers below e1::kAlarmKinds are the E1 alarms themselves. The next one stands for the packet
// flag 'L' and whatever lies above it for 'R', so one index covers both sorts in SpanMetrics.
std::string_view SpanAlarmName(int alarm) {
  if (alarm < e1::kAlarmKinds) return e1::AlarmName(e1::Alarm(alarm));
  return e1::PacketFlagName(alarm == e1::kAlarmKinds ? 'L' : 'R');
}

std::string_view CallOutcomeName(CallOutcome outcome) {
  return kOutcomeNames[static_cast<int>(outcome)];
}

// An answer decides first: a call that has both an answer and the busy mark counts as answered.
CallOutcome OutcomeOf(const analysis::Call& call) {
  if (call.answer) return CallOutcome::kAnswered;
  return call.busy ? CallOutcome::kBusy : CallOutcome::kNotAnswered;
}

// Registers each family once in the registry, which owns them; the members are what Add and Remove
// later work on. registry_ must be declared before the families in the class, since members are
// initialised in declaration order and each family uses it.
Metrics::Metrics(const analysis::Limits& limits)
    : registry_(std::make_shared<prometheus::Registry>()),
      code_(prometheus::BuildGauge()
                .Name("veltrano_line_code")
                .Help("The LineCode (0 to 15) the trunk's four signalling bits stand on")
                .Register(*registry_)),
      phase_(prometheus::BuildGauge()
                 .Name("veltrano_phase")
                 .Help("1 for the phase the trunk stands in, 0 for the others")
                 .Register(*registry_)),
      changes_(prometheus::BuildCounter()
                   .Name("veltrano_changes_total")
                   .Help("Changes of the four signalling bits")
                   .Register(*registry_)),
      calls_(prometheus::BuildCounter()
                 .Name("veltrano_calls_total")
                 .Help("Calls ended, by outcome")
                 .Register(*registry_)),
      metering_(prometheus::BuildCounter()
                    .Name("veltrano_metering_pulses_total")
                    .Help("Metering pulses of the calls ended")
                    .Register(*registry_)),
      findings_(prometheus::BuildCounter()
                    .Name("veltrano_findings_total")
                    .Help("Findings of the analysis, by kind")
                    .Register(*registry_)),
      seizure_ack_(prometheus::BuildHistogram()
                       .Name("veltrano_seizure_ack_seconds")
                       .Help("The delay from the seizure to its acknowledgement")
                       .Register(*registry_)),
      answer_(prometheus::BuildHistogram()
                  .Name("veltrano_answer_seconds")
                  .Help("The time from the seizure to the answer, of answered calls")
                  .Register(*registry_)),
      conversation_(prometheus::BuildHistogram()
                        .Name("veltrano_conversation_seconds")
                        .Help("The conversation of answered calls, from the answer to the clear")
                        .Register(*registry_)),
      last_change_(prometheus::BuildGauge()
                       .Name("veltrano_last_change_timestamp_seconds")
                       .Help("When the trunk last changed, in seconds since 1970-01-01 UTC")
                       .Register(*registry_)),
      limits_(prometheus::BuildGauge()
                  .Name("veltrano_limit_seconds")
                  .Help("The timing limits the analysis holds the trunks to")
                  .Register(*registry_)),
      span_alarm_(prometheus::BuildGauge()
                      .Name("veltrano_span_alarm")
                      .Help("1 while the span's alarm stands in the direction, 0 otherwise")
                      .Register(*registry_)),
      packets_lost_(prometheus::BuildCounter()
                        .Name("veltrano_span_packets_lost_total")
                        .Help("Packets of the span's pseudowire lost, by direction")
                        .Register(*registry_)),
      packets_reordered_(prometheus::BuildCounter()
                             .Name("veltrano_span_packets_reordered_total")
                             .Help("Packets of the span's pseudowire out of order, by direction")
                             .Register(*registry_)) {
  // The limits carry no trunk label and are set here once, so adding or removing trunks leaves
  // them alone.
  for (const analysis::LimitInfo& info : analysis::LimitTable()) {
    limits_.Add({{"name", std::string(info.name)}}).Set(Seconds(limits[info.limit]));
  }
}

// The new object creates its own series in the families. Family::Add returns the existing metric
// when the labels are already there, so two trunks with one name would share their counters; names
// must be unique.
std::unique_ptr<TrunkMetrics> Metrics::Add(const std::string& trunk) {
  Changed();
  return std::make_unique<TrunkMetrics>(*this, trunk);
}

// Takes the trunk's series out of each family its constructor added to; a family added there needs
// its line here too, or the series would stay in the output. Removing destroys the metrics that
// the trunk's references and pointers lead to, so the object must not be used for updates
// afterwards.
void Metrics::Remove(TrunkMetrics& trunk) {
  Changed();
  code_.Remove(&trunk.code_);
  for (prometheus::Gauge* gauge : trunk.phase_) phase_.Remove(gauge);
  changes_.Remove(&trunk.changes_);
  for (prometheus::Counter* counter : trunk.calls_) calls_.Remove(counter);
  metering_.Remove(&trunk.metering_);
  for (prometheus::Counter* counter : trunk.findings_) findings_.Remove(counter);
  seizure_ack_.Remove(&trunk.seizure_ack_);
  answer_.Remove(&trunk.answer_);
  conversation_.Remove(&trunk.conversation_);
  last_change_.Remove(&trunk.last_change_);
}

std::unique_ptr<SpanMetrics> Metrics::AddSpan(const std::string& span) {
  Changed();
  return std::make_unique<SpanMetrics>(*this, span);
}

// The counterpart of the SpanMetrics constructor, under the same rule: no updates through the span
// after this.
void Metrics::RemoveSpan(SpanMetrics& span) {
  Changed();
  for (const auto& directions : span.alarm_) {
    for (prometheus::Gauge* gauge : directions) span_alarm_.Remove(gauge);
  }
  for (prometheus::Counter* counter : span.lost_) packets_lost_.Remove(counter);
  for (prometheus::Counter* counter : span.reordered_) packets_reordered_.Remove(counter);
}

// Keeps the serialized text and builds it again only when the generation has moved on, so repeated
// scrapes without a change cost no collection. Callers arriving together wait on the mutex and
// share one text.
std::shared_ptr<const std::string> Metrics::Text() {
  const std::lock_guard lock(text_mutex_);
  // Read before Collect(): if the generation moves on while collecting, the older number is stored
  // and the next call builds the text again.
  const std::uint64_t generation = generation_.load(std::memory_order_relaxed);
  if (generation != text_generation_ || !text_) {
    // A new string is made and the old one is not altered, so a caller still sending the earlier
    // text keeps it through its shared pointer.
    text_ = std::make_shared<const std::string>(
        prometheus::TextSerializer().Serialize(registry_->Collect()));
    text_generation_ = generation;
  }
  return text_;
}

// Creates the trunk's full set of series at once, so an outcome or finding that has not happened
// yet shows as 0 instead of being absent.
TrunkMetrics::TrunkMetrics(Metrics& metrics, const std::string& trunk)
    : metrics_(metrics),
      code_(metrics.code_.Add({{"trunk", trunk}})),
      changes_(metrics.changes_.Add({{"trunk", trunk}})),
      metering_(metrics.metering_.Add({{"trunk", trunk}})),
      seizure_ack_(metrics.seizure_ack_.Add({{"trunk", trunk}}, kSeizureAckBuckets)),
      answer_(metrics.answer_.Add({{"trunk", trunk}}, kAnswerBuckets)),
      conversation_(metrics.conversation_.Add({{"trunk", trunk}}, kConversationBuckets)),
      last_change_(metrics.last_change_.Add({{"trunk", trunk}})) {
  for (int p = 0; p < analysis::kPhaseCount; ++p) {
    phase_[p] = &metrics.phase_.Add(
        {{"trunk", trunk}, {"phase", std::string(analysis::PhaseName(analysis::Phase(p)))}});
  }
  // Sets up the rule that Change keeps: exactly one phase gauge is 1, and shown_phase_ says which.
  phase_[static_cast<int>(shown_phase_)]->Set(1);
  for (int o = 0; o < kCallOutcomeCount; ++o) {
    calls_[o] = &metrics.calls_.Add({{"trunk", trunk}, {"outcome", std::string(kOutcomeNames[o])}});
  }
  for (int k = 0; k < analysis::kFindingKindCount; ++k) {
    findings_[k] = &metrics.findings_.Add(
        {{"trunk", trunk},
         {"kind", std::string(analysis::FindingKindName(analysis::FindingKind(k)))}});
  }
}

void TrunkMetrics::Change(LineCode code, analysis::Phase phase, double unix_seconds) {
  metrics_.Changed();
  code_.Set(code);
  // Only the old and the new phase need touching, since the others already stand at 0. When the
  // phase is the same, the change still counts below.
  if (phase != shown_phase_) {
    phase_[static_cast<int>(shown_phase_)]->Set(0);
    phase_[static_cast<int>(phase)]->Set(1);
    shown_phase_ = phase;
  }
  changes_.Increment();
  last_change_.Set(unix_seconds);
}

void TrunkMetrics::Finding(analysis::FindingKind kind) {
  metrics_.Changed();
  findings_[static_cast<int>(kind)]->Increment();
}

// A counter can only grow, so pulses must not be negative.
void TrunkMetrics::Metering(int pulses) {
  metrics_.Changed();
  metering_.Increment(pulses);
}

// Counts the call under one outcome and adds to the histograms only the times it has, so an
// unanswered call leaves the answer and conversation histograms untouched.
void TrunkMetrics::CallEnded(const analysis::Call& call) {
  metrics_.Changed();
  calls_[static_cast<int>(OutcomeOf(call))]->Increment();
  // Already a delay, so it is observed as it is, unlike the answer below, which is a point in
  // time.
  if (call.seizure_ack) seizure_ack_.Observe(Seconds(*call.seizure_ack));
  if (call.answer) {
    // A start at 2000000 and an answer at 9500000 give 7.5 seconds, which falls in the bucket up
    // to 10.
    answer_.Observe(Seconds(*call.answer - call.start));
    conversation_.Observe(Seconds(call.ConversationTime()));
  }
}

// Creates a gauge for each pair of alarm and direction, and two packet counters for each
// direction, so alarm_ is indexed by alarm first and direction second.
SpanMetrics::SpanMetrics(Metrics& metrics, const std::string& span) : metrics_(metrics) {
  for (int d = 0; d < e1::kDirections; ++d) {
    const std::string direction(e1::DirectionName(e1::Direction(d)));
    for (int a = 0; a < kSpanAlarmCount; ++a) {
      alarm_[a][d] = &metrics.span_alarm_.Add(
          {{"span", span}, {"alarm", std::string(SpanAlarmName(a))}, {"direction", direction}});
    }
    lost_[d] = &metrics.packets_lost_.Add({{"span", span}, {"direction", direction}});
    reordered_[d] = &metrics.packets_reordered_.Add({{"span", span}, {"direction", direction}});
  }
}

// The alarm number is used as an index unchecked, so it must be from 0 to kSpanAlarmCount - 1,
// numbered as in SpanAlarmName.
void SpanMetrics::Alarm(int alarm, e1::Direction direction, bool active) {
  metrics_.Changed();
  alarm_[alarm][static_cast<int>(direction)]->Set(active ? 1 : 0);
}

// The count is added to the total, so callers pass the packets newly lost, not a running sum.
void SpanMetrics::PacketsLost(e1::Direction direction, std::int64_t count) {
  metrics_.Changed();
  lost_[static_cast<int>(direction)]->Increment(static_cast<double>(count));
}

void SpanMetrics::PacketsReordered(e1::Direction direction, std::int64_t count) {
  metrics_.Changed();
  reordered_[static_cast<int>(direction)]->Increment(static_cast<double>(count));
}

// Sets the gauges of both directions to 0 but leaves the packet counters, which are totals and
// must not fall.
void SpanMetrics::ClearAlarms() {
  metrics_.Changed();
  for (const auto& directions : alarm_) {
    for (prometheus::Gauge* gauge : directions) gauge->Set(0);
  }
}

}  // namespace veltrano::serve
