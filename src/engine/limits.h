// SPDX-License-Identifier: GPL-3.0-or-later
// The timing limits that the analysis holds the line to. Each has a name (for --limit
// NAME=VALUE), a default and the basis of that default. The defaults are a starting point that
// suits common equipment; a user sets them for his own network.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "time/time_text.h"

namespace veltrano::analysis {

enum class Limit : std::uint8_t {
  kGlitch,         // a state shorter than this is a glitch
  kSeizureAck,     // the longest seizure-acknowledgement delay
  kMeteringPulse,  // the longest metering pulse
  kBreakMin,       // the shortest decadic break
  kBreakMax,       // the longest decadic break
  kMakeMin,        // the shortest make between the pulses of a digit
  kMakeMax,        // the longest make between the pulses of a digit
  kInterDigit,     // a make at least this long ends the digit
  kReleaseGuard,   // the longest time from clear-forward to idle
  kBlocking,       // the longest blocking of the idle line (off by default)
  kAnswer,         // the longest time from the seizure to the answer (off by default)
};
inline constexpr int kLimitCount = static_cast<int>(Limit::kAnswer) + 1;

// The value of a limit that may be off ("off" in a setting): no limit.
inline constexpr std::int64_t kLimitOff = 0;

struct LimitInfo {
  Limit limit;
  std::string_view name;
  std::int64_t default_us;
  std::string_view meaning;
  std::string_view basis;
  bool may_be_off = false;  // "off" (kLimitOff) sets no limit
};

// The limits that bound one duration from both sides: the minimum may not exceed the maximum.
struct LimitRange {
  Limit min;
  Limit max;
};
inline constexpr LimitRange kLimitRanges[] = {
    {Limit::kBreakMin, Limit::kBreakMax},
    {Limit::kMakeMin, Limit::kMakeMax},
};

// Every limit in the order of Limit.
const std::array<LimitInfo, kLimitCount>& LimitTable();

// A setting or an input that cannot be used: the text is the whole message.
class AnalysisError : public InputError {
 public:
  using InputError::InputError;
};

// The limits in force: the defaults, then what the user set.
class Limits {
 public:
  Limits();
  std::int64_t operator[](Limit limit) const { return values_[static_cast<int>(limit)]; }
  void Set(Limit limit, std::int64_t value_us) {
    values_[static_cast<int>(limit)] = value_us;
    set_[static_cast<int>(limit)] = true;
  }
  // "NAME=VALUE", VALUE in milliseconds or with a unit: 20, 20ms, 1.5s, 800us, or "off" for a
  // limit that may be off. Throws AnalysisError naming what is wrong.
  void Apply(std::string_view setting);
  // Whether the limit is set (a limit that may be off is, unless it is kLimitOff).
  bool IsOn(Limit limit) const;
  // Once every setting is applied: each minimum at most its maximum (kLimitRanges). Throws
  // AnalysisError naming both.
  void CheckRanges() const;
  // The limits under a signalling system whose defaults differ ("NAME=VALUE" each, as Apply
  // takes them): its values where the user set none. Throws AnalysisError as Apply does.
  Limits UnderSystem(std::span<const std::string_view> system_defaults) const;

 private:
  std::array<std::int64_t, kLimitCount> values_{};
  std::array<bool, kLimitCount> set_{};  // set by the user (Apply, Set), not a default
};

// The table in force with each default's basis, as --limits prints it.
std::string LimitsText(const Limits& limits);

}  // namespace veltrano::analysis
