// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/span_port.h"

#include <chrono>
#include <ctime>

#include "platform/capture/pcap_module.h"
#include "platform/ports/line_levels.h"
#include "sources/trace_sources.h"
#include "platform/process/real_clock.h"
#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

// A live span's channel: a read gives the channel's next change when the source has one
// (several can come in one read of the source: each is given, in order), and otherwise takes
// what the source has, waiting at most its short period, and gives the byte as it then stands.
class LiveSpanChannelPort : public StatusPort {
 public:
  LiveSpanChannelPort(std::unique_ptr<SpanSource> source, int channel, std::uint8_t first)
      : source_(std::move(source)), channel_(channel), value_(first) {}
  std::uint8_t ReadStatusPort() override {
    if (next_ == changes_.size()) {
      changes_.clear();
      next_ = 0;
      events_.clear();
      source_->Read(events_);
      for (const Observation& event : events_) {
        if (event.kind == Observation::Kind::kLineBits && event.channel == channel_) {
          changes_.push_back(StatusByte(event));
        }
      }
    }
    if (next_ < changes_.size()) value_ = changes_[next_++];
    return value_;
  }

 private:
  std::unique_ptr<SpanSource> source_;
  int channel_;
  std::uint8_t value_;
  std::vector<Observation> events_;
  std::vector<std::uint8_t> changes_;  // of the last read of the source, from next_ on not given
  std::size_t next_ = 0;
};

// The idle byte of an R2 line (forward and backward a-b 1-0) until the channel's bits are known.
constexpr std::uint8_t kUnknownChannelByte = 0x20;

}  // namespace

LocalTime LocalTimeOfUtc(std::int64_t utc_us) {
  timespec moment{};
  moment.tv_sec = static_cast<std::time_t>(utc_us / kMicrosecondsPerSecond);
  moment.tv_nsec = static_cast<long>((utc_us % kMicrosecondsPerSecond) * 1000);
  return PreciseLocalTime(moment);
}

std::int64_t LocalTraceTime(std::int64_t utc_us) {
  const LocalTime local = LocalTimeOfUtc(utc_us);
  const std::int64_t days = std::chrono::sys_days(local.date).time_since_epoch().count();
  return days * kMicrosecondsPerDay + local.time_of_day_us;
}

std::vector<Observation> ChannelTraceEvents(const std::vector<Observation>& events, int channel) {
  std::vector<Observation> trace;
  for (const Observation& event : events) {
    if (event.kind != Observation::Kind::kLineBits || event.channel != channel) continue;
    Observation local = event;
    local.time = LocalTraceTime(event.time);
    trace.push_back(local);
  }
  return trace;
}

SpanChannelPort OpenSpanChannelPort(const SpanSetting& span, std::string_view setting_value) {
  static LinuxOctetFileOpener files;
  return OpenSpanChannelPort(span, setting_value, {files, SystemCaptureOpener()});
}

SpanChannelPort OpenSpanChannelPort(const SpanSetting& span, std::string_view setting_value,
                                    SpanOpeners openers) {
  const std::string setting = SettingText(kPortSettingName, setting_value);
  if (span.channel == 0) {
    throw SettingsError(setting +
                        ": the monitor watches one channel of a span; add channel=N (1 to 30)");
  }
  std::unique_ptr<SpanSource> source = OpenSpanSource(span, setting_value, openers);
  const auto* satop = std::get_if<SatopSetting>(&span.source);
  if (satop != nullptr && satop->live) {
    std::string notice = source->notice();
    return {
        std::make_unique<LiveSpanChannelPort>(std::move(source), span.channel, kUnknownChannelByte),
        nullptr, std::move(notice)};
  }
  std::vector<Observation> events;
  while (source->Read(events)) {
  }
  std::vector<Observation> trace = ChannelTraceEvents(events, span.channel);
  if (trace.empty()) {
    throw SettingsError(setting + ": channel " + std::to_string(span.channel) +
                        " has no signalling in the span");
  }
  auto replay = std::make_unique<ReplaySource>(std::move(trace));
  Clock* clock = replay.get();
  return {std::move(replay), clock, source->notice()};
}

}  // namespace veltrano
