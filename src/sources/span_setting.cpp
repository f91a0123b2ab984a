// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/span_setting.h"

#include <array>
#include <ctime>

#include "sources/keyed_port_setting.h"
#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

constexpr std::array<std::string_view, 2> kE1RawKeys = {kStartKey, kChannelKey};
constexpr std::array<std::string_view, 3> kSatopKeys = {kForwardPortKey, kBackwardPortKey,
                                                        kChannelKey};
constexpr KeyedPortForm kE1RawForm{
    kE1RawPrefix, 2, kE1RawKeys,
    "e1raw:FORWARD,BACKWARD[,start=YYYY-MM-DDTHH:MM:SS[.f]][,channel=N]"};
constexpr KeyedPortForm kSatopForm{kSatopPrefix, 1, kSatopKeys,
                                   "satop:FILE[,fwd=PORT,bwd=PORT][,channel=N]"};
constexpr KeyedPortForm kSatopLiveForm{kSatopLivePrefix, 1, kSatopKeys,
                                       "satop-live:IFACE[,fwd=PORT,bwd=PORT][,channel=N]"};
constexpr long long kLastPort = 65535;

int ChannelOption(const KeyedPortSetting& keyed, std::string_view value, const KeyedPortForm& form,
                  std::string_view setting_name) {
  const std::optional<std::string> text = keyed.Option(kChannelKey);
  if (!text) return 0;
  const std::optional<long long> channel =
      KeyedPortNumber(*text, kFirstSpanChannel, kLastSpanChannel);
  if (!channel) {
    RefuseKeyedPortSetting(value, form, setting_name,
                           "channel \"" + *text + "\" is not a channel 1 to 30");
  }
  return static_cast<int>(*channel);
}

}  // namespace

bool IsSpanSetting(std::string_view value) {
  return value.starts_with(kE1RawPrefix) || value.starts_with(kSatopPrefix) ||
         value.starts_with(kSatopLivePrefix);
}

std::optional<std::int64_t> ParseLocalDateTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS, then an optional fraction.
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  if (text.size() < kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  std::int64_t fraction_us = 0;
  std::string_view fraction = text.substr(kShape.size());
  if (!fraction.empty()) {
    if (fraction[0] != '.' || fraction.size() < 2 || fraction.size() > 7) return std::nullopt;
    std::int64_t scale = 100'000;
    for (const char c : fraction.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      fraction_us += (c - '0') * scale;
      scale /= 10;
    }
  }
  std::tm local{};
  local.tm_year = number(0, 4) - 1900;
  local.tm_mon = number(5, 2) - 1;
  local.tm_mday = number(8, 2);
  local.tm_hour = number(11, 2);
  local.tm_min = number(14, 2);
  local.tm_sec = number(17, 2);
  local.tm_isdst = -1;
  const std::tm asked = local;
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1) || local.tm_mday != asked.tm_mday ||
      local.tm_mon != asked.tm_mon || asked.tm_hour > 23 || asked.tm_min > 59 ||
      asked.tm_sec > 59) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(seconds) * 1'000'000 + fraction_us;
}

SpanSetting ParseSpanSetting(std::string_view value, std::string_view setting_name) {
  SpanSetting span;
  if (value.starts_with(kE1RawPrefix)) {
    const KeyedPortSetting keyed = ParseKeyedPortSetting(value, kE1RawForm, setting_name);
    E1RawSetting raw{keyed.paths[0], keyed.paths[1], keyed.Option(kStartKey)};
    if (raw.start && !ParseLocalDateTime(*raw.start)) {
      RefuseKeyedPortSetting(value, kE1RawForm, setting_name,
                             "start \"" + *raw.start + "\" is not a local YYYY-MM-DDTHH:MM:SS[.f]");
    }
    span.source = raw;
    span.channel = ChannelOption(keyed, value, kE1RawForm, setting_name);
    return span;
  }
  const bool live = value.starts_with(kSatopLivePrefix);
  const KeyedPortForm& form = live ? kSatopLiveForm : kSatopForm;
  const KeyedPortSetting keyed = ParseKeyedPortSetting(value, form, setting_name);
  SatopSetting satop{keyed.paths[0], live, 0, 0};
  const std::optional<std::string> forward = keyed.Option(kForwardPortKey);
  const std::optional<std::string> backward = keyed.Option(kBackwardPortKey);
  if (forward.has_value() != backward.has_value()) {
    RefuseKeyedPortSetting(value, form, setting_name, "fwd and bwd are given together");
  }
  if (forward) {
    const auto f = KeyedPortNumber(*forward, 1, kLastPort);
    const auto b = KeyedPortNumber(*backward, 1, kLastPort);
    if (!f || !b) {
      RefuseKeyedPortSetting(value, form, setting_name, "a port is a number 1 to 65535");
    }
    if (*f == *b)
      RefuseKeyedPortSetting(value, form, setting_name, "fwd and bwd are the same port");
    satop.forward_port = static_cast<std::uint16_t>(*f);
    satop.backward_port = static_cast<std::uint16_t>(*b);
  }
  span.source = satop;
  span.channel = ChannelOption(keyed, value, form, setting_name);
  return span;
}

std::string ChannelSettingText(std::string_view value, int channel) {
  return std::string(value) + kPortFieldSeparator + std::string(kChannelKey) + kPortOptionAssign +
         std::to_string(channel);
}

}  // namespace veltrano
