// SPDX-License-Identifier: GPL-3.0-or-later
// The port settings of an E1 span, written as every port setting with options is
// (sources/keyed_port_setting.h):
//
//   e1raw:FORWARD,BACKWARD[,start=YYYY-MM-DDTHH:MM:SS[.f]][,channel=N]
//       two files of raw E1 octets, one a direction, 8000 frames of 32 octets a second; frame k
//       at start + k x 125 us (local time); without start=, the forward file's modification
//       time less its length in frames
//   satop:FILE[,fwd=PORT,bwd=PORT][,channel=N]
//       a pcap or pcapng capture of two SAToP pseudowires over UDP, named by destination port;
//       without the ports, the capture's two flows, the lower port forward
//   satop-live:IFACE[,fwd=PORT,bwd=PORT][,channel=N]
//       the same, live from a network interface
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace veltrano {

inline constexpr std::string_view kE1RawPrefix = "e1raw:";
inline constexpr std::string_view kSatopPrefix = "satop:";
inline constexpr std::string_view kSatopLivePrefix = "satop-live:";
inline constexpr std::string_view kChannelKey = "channel";
inline constexpr std::string_view kStartKey = "start";
inline constexpr std::string_view kForwardPortKey = "fwd";
inline constexpr std::string_view kBackwardPortKey = "bwd";
inline constexpr int kFirstSpanChannel = 1;
inline constexpr int kLastSpanChannel = 30;

struct E1RawSetting {
  std::string forward;
  std::string backward;
  // The local date and time of the first frame, as written (YYYY-MM-DDTHH:MM:SS[.f]).
  std::optional<std::string> start;
  friend bool operator==(const E1RawSetting&, const E1RawSetting&) = default;
};

struct SatopSetting {
  std::string capture;  // the file, or for a live source the interface
  bool live = false;
  std::uint16_t forward_port = 0;  // 0: found in the capture
  std::uint16_t backward_port = 0;
  friend bool operator==(const SatopSetting&, const SatopSetting&) = default;
};

struct SpanSetting {
  std::variant<E1RawSetting, SatopSetting> source;
  int channel = 0;  // 1 to 30; 0: every channel
  friend bool operator==(const SpanSetting&, const SpanSetting&) = default;
};

// Whether value names a span (by its kind).
bool IsSpanSetting(std::string_view value);
// The span of value. Throws SettingsError (one line naming setting_name=value, the fault and the
// form) for a malformed value: a path missing, an unknown option, a channel that is not 1 to
// 30, a port that is not 1 to 65535, one port given without the other or both the same, a start
// that is not a local date and time.
SpanSetting ParseSpanSetting(std::string_view value, std::string_view setting_name);

// The microseconds since 1970 (UTC) of a local date and time YYYY-MM-DDTHH:MM:SS[.f] (up to six
// fraction digits); nullopt when text is not one.
std::optional<std::int64_t> ParseLocalDateTime(std::string_view text);

// The setting of one channel of a span: value (without a channel option) with ",channel=N".
std::string ChannelSettingText(std::string_view value, int channel);

}  // namespace veltrano
