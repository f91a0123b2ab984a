// SPDX-License-Identifier: GPL-3.0-or-later
// One channel of an E1 span as the monitor's port: a file (raw E1 or a capture) is decoded at the
// start and its channel replayed in virtual time as a trace is (ReplaySource); a live source is
// followed in real time, each read taking the packets that have come.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/trace.h"
#include "sources/span_source.h"
#include "platform/ports/status_port.h"
#include "platform/process/clock.h"
#include "platform/process/precise_clock.h"

namespace veltrano {

// The time of a trace event (local days since 1970, dated) of a moment in microseconds since
// 1970 (UTC).
std::int64_t LocalTraceTime(std::int64_t utc_us);
// The local date and time of such a moment.
LocalTime LocalTimeOfUtc(std::int64_t utc_us);

// The changes of one channel among a span's observations, timed as a trace's events (all their
// bits kept).
std::vector<Observation> ChannelTraceEvents(const std::vector<Observation>& events, int channel);

struct SpanChannelPort {
  std::unique_ptr<StatusPort> port;
  Clock* clock = nullptr;  // a file's replay keeps the time itself; nullptr: the real clock
  std::string notice;      // the source's line for standard error (SpanSource::notice)
};

// Opens the channel of span (channel=N is required: refused in one line without it). Throws
// SettingsError (CaptureError) naming the setting or the input.
SpanChannelPort OpenSpanChannelPort(const SpanSetting& span, std::string_view setting_value);
SpanChannelPort OpenSpanChannelPort(const SpanSetting& span, std::string_view setting_value,
                                    SpanOpeners openers);

}  // namespace veltrano
