// SPDX-License-Identifier: GPL-3.0-or-later
// What the sinks' tests hand a sink: an output gathered in memory, a dated recording's input
// (2026-12-23, UTC+01:00) and a call over its midnight, built as the analysis builds them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/call_analysis.h"
#include "platform/files/output_file.h"
#include "sources/inputs.h"
#include "time/time_units.h"

namespace veltrano::analysis::testing {

class TextOutput : public OutputStream {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  void Commit() override {}
  bool colour() const override { return false; }
  std::string text;
};

inline constexpr std::int32_t kPlusOneHour = 3600;

// Microseconds of a local time on a day of December 2026, as a dated recording counts them.
inline std::int64_t At(int day, int hour, int minute, int second, int us = 0) {
  const std::chrono::sys_days date = std::chrono::year{2026} / 12 / day;
  return static_cast<std::int64_t>(date.time_since_epoch().count()) * kMicrosecondsPerDay +
         ((hour * 60LL + minute) * 60 + second) * kMicrosecondsPerSecond + us;
}

// A change of the line to `code` at `time`, `interval` after the one before.
inline Change ChangeAt(std::int64_t time, LineCode code, std::int64_t interval = 0) {
  Change change;
  change.time = time;
  change.interval = interval;
  change.code = code;
  change.line = 1;
  return change;
}

inline InputInfo DatedRecording(std::string name) {
  InputInfo info;
  info.name = std::move(name);
  info.system = 1;
  info.dated = true;
  info.time_decimals = 6;
  info.utc_offsets = {{0, kPlusOneHour}};
  return info;
}

// An answered call seized at 23:59:58 on the 23rd and idle again at 00:00:03 on the 24th.
inline Call CallOverMidnight(int number) {
  Call call;
  call.number = number;
  call.start = At(23, 23, 59, 58);
  call.end = At(24, 0, 0, 3);
  call.seizure_ack = 150'000;
  call.answer = At(23, 23, 59, 59);
  call.conversation_end = At(24, 0, 0, 2);
  call.cleared_by = kClearedByA;
  call.release_guard = 400'000;
  call.phases = {{Phase::kSeizure, call.start, *call.answer},
                 {Phase::kAnswer, *call.answer, *call.conversation_end},
                 {Phase::kClearForward, *call.conversation_end, call.end}};
  return call;
}

}  // namespace veltrano::analysis::testing
