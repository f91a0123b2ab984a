// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/limits.h"

#include <charconv>
#include <cmath>

#include "text/quoted_text.h"

namespace veltrano::analysis {
namespace {

// Holds the table of timing limits and turns NAME=VALUE settings into microseconds. A Limits
// object starts from the table's defaults; Apply parses one setting and stores it through Set,
// which also marks it as set, and UnderSystem uses that mark to let a user's values win over a
// signalling system's. CheckRanges belongs after the last Apply, because Apply looks at one
// setting alone. LimitsText prints the values in force beside the table's defaults.
constexpr std::int64_t Ms(std::int64_t ms) { return ms * kMicrosecondsPerMillisecond; }

// The rows must stay in the order of Limit: IsOn and CheckRanges index the table by the enum's
// value, so a row out of place would lend its name or its may_be_off to another limit.
const std::array<LimitInfo, kLimitCount> kLimits = {{
    {Limit::kGlitch, "glitch", Ms(15), "a state shorter than this is a glitch",
     "line signals are recognised after about 20 ms; set below the shortest decadic pulse of "
     "the trunk (20-30 ms on trunk equipment)"},
    {Limit::kSeizureAck, "seizure-ack", Ms(1000), "the longest seizure-acknowledgement delay",
     "commercial equipment gives up after about 1 s on terrestrial circuits; set 2000 for "
     "satellite circuits (1-2 s)"},
    {Limit::kMeteringPulse, "metering-pulse", Ms(500), "the longest metering pulse",
     "metering pulses last up to about 500 ms"},
    {Limit::kBreakMin, "break-min", Ms(18), "the shortest decadic break",
     "trunk equipment breaks for 20-30 ms, less the recognition tolerance"},
    {Limit::kBreakMax, "break-max", Ms(100), "the longest decadic break",
     "at 10 pulses a second a break lasts about 60-67 ms, with room for slow dials"},
    {Limit::kMakeMin, "make-min", Ms(18), "the shortest make between pulses",
     "trunk equipment makes for 20-30 ms, less the recognition tolerance"},
    {Limit::kMakeMax, "make-max", Ms(100), "the longest make between pulses of one digit",
     "at 10 pulses a second a make lasts about 33-40 ms, with room for slow dials"},
    {Limit::kInterDigit, "inter-digit", Ms(150), "a make at least this long ends the digit",
     "digits are separated by a few hundred ms, far longer than a make"},
    {Limit::kReleaseGuard, "release-guard", Ms(2000), "the longest time from clear-forward to idle",
     "the release guard follows the clear-forward within a few hundred ms on most equipment, "
     "within about a second on slow ones"},
    {Limit::kBlocking, "blocking", kLimitOff, "the longest blocking of the idle line",
     "off by default: a trunk may stand blocked for maintenance for hours; set it where a "
     "blocking longer than a few minutes is a fault",
     true},
    {Limit::kAnswer, "answer", kLimitOff, "the longest time from the seizure to the answer",
     "off by default: callers let it ring for a minute or more; set it to find calls that ring "
     "unanswered",
     true},
}};

constexpr std::string_view kOffValue = "off";

// Tried in this order, so that "20ms" is not taken for 20m seconds.
constexpr std::string_view kUnits[] = {"us", "ms", "s"};
// Runs parallel to kUnits, in microseconds per unit. Apply takes entry 1, the ms scale, for a
// number without a unit, so reordering the units would change what a bare 20 means.
constexpr std::int64_t kUnitScale[] = {1, 1000, 1000000};

}  // namespace

const std::array<LimitInfo, kLimitCount>& LimitTable() { return kLimits; }

// Zero means off only where may_be_off is true: answer=0 is off, but glitch=0 stays on as a limit
// of zero length.
bool Limits::IsOn(Limit limit) const {
  return !kLimits[static_cast<int>(limit)].may_be_off || (*this)[limit] != kLimitOff;
}

Limits::Limits() {
  for (const LimitInfo& info : kLimits) values_[static_cast<int>(info.limit)] = info.default_us;
}

// Every check throws before Set is reached, so a refused setting leaves the object unchanged; a
// limit given twice keeps the later value.
void Limits::Apply(std::string_view setting) {
  const std::string quoted = "--limit " + QuotedText(setting);
  const std::size_t equals = setting.find('=');
  if (equals == std::string_view::npos) {
    throw AnalysisError(quoted + ": give NAME=VALUE, for example glitch=20ms (see --limits)");
  }
  const std::string_view name = setting.substr(0, equals);
  std::string_view value = setting.substr(equals + 1);
  const LimitInfo* found = nullptr;
  for (const LimitInfo& info : kLimits) {
    if (info.name == name) found = &info;
  }
  if (found == nullptr) {
    throw AnalysisError(quoted + ": no limit is named " + QuotedText(name) + " (see --limits)");
  }
  // For a limit that may not be off, the word goes on to the number parser and is refused there.
  if (found->may_be_off && value == kOffValue) {
    Set(found->limit, kLimitOff);
    return;
  }
  std::int64_t scale = kUnitScale[1];
  for (std::size_t u = 0; u < std::size(kUnits); ++u) {
    if (value.ends_with(kUnits[u])) {  // "us" and "ms" before "s"
      value.remove_suffix(kUnits[u].size());
      scale = kUnitScale[u];
      break;
    }
  }
  double number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // from_chars stops at the first character it cannot use, so the end check refuses "20 ms", which
  // is "20 " once the unit is gone. It also reads inf and nan, hence isfinite, and the cap of 1e15
  // microseconds keeps llround within 64 bits.
  if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
      !std::isfinite(number) || number < 0 || number * static_cast<double>(scale) > 1e15) {
    throw AnalysisError(quoted + ": the value must be a duration of 0 or more, such as 20, " +
                        "20ms, 1.5s or 800us (milliseconds when no unit is given)" +
                        (found->may_be_off ? ", or off" : ""));
  }
  // 1.5s arrives as 1.5 with scale 1000000 and is stored as 1500000; a fraction of a microsecond
  // is rounded to the nearest whole one.
  Set(found->limit, std::llround(number * static_cast<double>(scale)));
}

// Kept apart from Apply because a pair may cross for a moment: break-min=120 is above the default
// break-max of 100 until break-max=150 follows. Equal bounds pass.
void Limits::CheckRanges() const {
  for (const LimitRange& range : kLimitRanges) {
    if ((*this)[range.min] <= (*this)[range.max]) continue;
    const LimitInfo& min = kLimits[static_cast<int>(range.min)];
    const LimitInfo& max = kLimits[static_cast<int>(range.max)];
    throw AnalysisError("--limit: " + std::string(min.name) + " " +
                        FormatMilliseconds((*this)[range.min]) + " is above " +
                        std::string(max.name) + " " + FormatMilliseconds((*this)[range.max]) +
                        ", so no duration could lie between them; give a minimum at most its "
                        "maximum");
  }
}

Limits Limits::UnderSystem(std::span<const std::string_view> system_defaults) const {
  if (system_defaults.empty()) return *this;
  Limits under;
  for (const std::string_view setting : system_defaults) under.Apply(setting);
  for (int l = 0; l < kLimitCount; ++l) {
    // Apply has just marked the system's values as set, so the marks are overwritten with the
    // user's own; otherwise a system's default would pass for a user's choice in the result.
    under.set_[l] = set_[l];
    if (set_[l]) under.values_[l] = values_[l];
  }
  return under;
}

std::string LimitsText(const Limits& limits) {
  std::string text =
      "Timing limits (set with --limit NAME=VALUE; the defaults suit common equipment, set them "
      "for your network):\n";
  auto shown = [](const LimitInfo& info, std::int64_t value) {
    return info.may_be_off && value == kLimitOff ? std::string(kOffValue)
                                                 : FormatMilliseconds(value);
  };
  for (const LimitInfo& info : kLimits) {
    text += "  " + std::string(info.name) + " = " + shown(info, limits[info.limit]);
    // Compares values, not set_: a user who gives glitch=15 sees no default beside it.
    if (limits[info.limit] != info.default_us) {
      text += " (default " + shown(info, info.default_us) + ")";
    }
    text += "\n      " + std::string(info.meaning) + "; " + std::string(info.basis) + "\n";
  }
  return text;
}

}  // namespace veltrano::analysis
