// VELTRANO_PORT, parsed once at start into one value that says where the status byte comes from
// and everything needed to open it: the first or a named parallel port, a trace replayed in
// virtual time or played in real time, the built-in demo call, the modem-status inputs of a
// serial port, or four GPIO lines. OpenPort (platform/ports/open_port.h) opens the source of a
// PortSetting.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "platform/ports/span_setting.h"

namespace veltrano {

// The values of VELTRANO_PORT.
inline constexpr std::string_view kParportValue = "parport";
inline constexpr std::string_view kParportPrefix = "parport:";
inline constexpr std::string_view kReplayPrefix = "replay:";
inline constexpr std::string_view kPlayPrefix = "play:";
inline constexpr std::string_view kDemoValue = "demo";
inline constexpr std::string_view kSerialPrefix = "serial:";
inline constexpr std::string_view kGpioPrefix = "gpio:";

inline constexpr std::size_t kSignallingLineCount = 4;

// "parport" or "parport:DEVICE": a parallel port through ppdev.
struct ParallelPortSetting {
  std::string device;  // a /dev/parportN or a port name; empty: the first port
  friend bool operator==(const ParallelPortSetting&, const ParallelPortSetting&) = default;
};

// "replay:FILE": the trace in virtual time, the source also keeping the time.
struct ReplaySetting {
  std::string trace_path;
  friend bool operator==(const ReplaySetting&, const ReplaySetting&) = default;
};

// "play:FILE": the trace in real time.
struct PlaySetting {
  std::string trace_path;
  friend bool operator==(const PlaySetting&, const PlaySetting&) = default;
};

// "demo": the built-in demo call.
struct DemoSetting {
  friend bool operator==(const DemoSetting&, const DemoSetting&) = default;
};

// "serial:DEVICE": the modem-status inputs of a serial port.
struct SerialSetting {
  std::string device;
  friend bool operator==(const SerialSetting&, const SerialSetting&) = default;
};

// "gpio:CHIP:FA,FB,BA,BB": the chip (a name such as gpiochip0, a path such as /dev/gpiochip0, or
// a chip label) and the offsets of forward a, forward b, backward a and backward b, in that order.
struct GpioSetting {
  std::string chip;
  std::array<unsigned, kSignallingLineCount> offsets{};
  friend bool operator==(const GpioSetting&, const GpioSetting&) = default;
};

// "e1raw:...", "satop:..." or "satop-live:...": a channel of an E1 span (span_setting.h).
using PortSetting = std::variant<ParallelPortSetting, ReplaySetting, PlaySetting, DemoSetting,
                                 SerialSetting, GpioSetting, SpanSetting>;

// The setting of a VELTRANO_PORT value as given (not empty). Throws SettingsError naming the
// setting and the fault for an unknown or malformed value.
PortSetting ParsePortSetting(std::string_view value);

// Parses a whole "gpio:CHIP:FA,FB,BA,BB" value strictly: a chip, and exactly four distinct
// offsets written as decimal digits. Throws SettingsError naming the setting and the fault.
GpioSetting ParseGpioSetting(std::string_view setting_value);

// Refuses a gpio value for fault, with the form it must take.
[[noreturn]] void RefuseGpioSetting(std::string_view setting_value, std::string_view fault);

}  // namespace veltrano
