// SPDX-License-Identifier: GPL-3.0-or-later
// VELTRANO_PORT, parsed once at start into one value that says where the status byte comes from
// and everything needed to open it: the first or a named parallel port, a trace replayed in
// virtual time or played in real time, the built-in demo call, the modem-status inputs of a
// serial port, four GPIO lines, a logic analyser or a channel of an E1 span. Each source is a row
// of the registry (sources/source_registry.h), which parses its values and opens it.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "core/line_code.h"

namespace veltrano {

// The values of VELTRANO_PORT.
inline constexpr std::string_view kParportValue = "parport";
inline constexpr std::string_view kParportPrefix = "parport:";
inline constexpr std::string_view kReplayPrefix = "replay:";
inline constexpr std::string_view kPlayPrefix = "play:";
inline constexpr std::string_view kDemoValue = "demo";
inline constexpr std::string_view kSerialPrefix = "serial:";
inline constexpr std::string_view kGpioPrefix = "gpio:";
inline constexpr std::string_view kSigrokPrefix = "sigrok:";

// "parport" or "parport:DEVICE": a parallel port through ppdev.
struct ParallelPortSetting {
  std::string device;  // a /dev/parportN or a port name; empty: the first port
  friend bool operator==(const ParallelPortSetting&, const ParallelPortSetting&) = default;
};

// The four lines on the channels of a logic analyser, in the order forward a, forward b,
// backward a, backward b: the keys of the sigrok setting that name their channels, and the
// channels of the session files this system writes.
inline constexpr std::array<std::string_view, kSignallingLineCount> kLineChannelNames = {
    "fa", "fb", "ba", "bb"};
// The channels a device's four lines are on unless the setting names others.
inline constexpr std::array<std::string_view, kSignallingLineCount> kDefaultDeviceChannels = {
    "D0", "D1", "D2", "D3"};

// Which logic channel of a logic analyser carries which line, and whether the inputs are
// inverted (an opto-coupler that pulls its output low while the line is high).
struct ChannelMapping {
  std::array<std::string, kSignallingLineCount> channels;  // forward a, forward b, backward a, bb
  bool invert = false;
  friend bool operator==(const ChannelMapping&, const ChannelMapping&) = default;
};

// "replay:FILE": the trace in virtual time, the source also keeping the time. A sigrok session
// file may name the channels of the four lines after its name, "FILE.sr,fa=CH,fb=CH,ba=CH,bb=CH,
// invert" (none: the file's own fa fb ba bb, or D0 to D3); so may a played one.
struct ReplaySetting {
  std::string trace_path;
  std::optional<ChannelMapping> channels = {};
  friend bool operator==(const ReplaySetting&, const ReplaySetting&) = default;
};

// "play:FILE": the trace in real time.
struct PlaySetting {
  std::string trace_path;
  std::optional<ChannelMapping> channels = {};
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

// "sigrok:DRIVER[,conn=CONN][,fa=CH,fb=CH,ba=CH,bb=CH][,rate=RATE][,invert]": a logic analyser
// through a libsigrok driver, the four lines on the channels named (D0 to D3 unless given).
struct SigrokSetting {
  std::string driver;
  std::string conn;  // empty: none
  ChannelMapping mapping;
  std::optional<std::uint64_t> samplerate;  // none: the device's lowest at or above 10 kHz
  friend bool operator==(const SigrokSetting&, const SigrokSetting&) = default;
};

// D0 to D3, not inverted.
ChannelMapping DefaultDeviceMapping();

// The other options of a setting: a fault for one it cannot take, nothing once it has taken it.
using OtherOption =
    std::function<std::optional<std::string>(std::string_view key, std::string_view value)>;
// Options separated by commas: fa=CH, fb=CH, ba=CH, bb=CH and invert into mapping, each once,
// the four channels distinct; any other KEY=VALUE handed to other. The fault, or nothing.
std::optional<std::string> ParseChannelOptions(std::string_view options, ChannelMapping& mapping,
                                               const OtherOption& other);
// The fault of an option a setting does not know.
std::string UnknownOption(std::string_view key);

// A parsed setting of any source: the setting struct of the source it names (the structs above,
// SpanSetting of span_setting.h, or a source's own), held by value. The sources' registry
// (sources/source_registry.h) parses one and opens it.
class PortSetting;

// A source's setting struct (with ==): not text, which is parsed, not held.
template <typename Setting>
concept SourceSetting = std::is_class_v<Setting> && !std::same_as<Setting, PortSetting> &&
                        !std::is_convertible_v<Setting, std::string_view>;

class PortSetting {
 public:
  PortSetting() = default;  // none
  template <SourceSetting Setting>
  PortSetting(Setting setting)  // NOLINT(google-explicit-constructor): a setting is a PortSetting
      : held_(std::make_shared<const Model<Setting>>(std::move(setting))) {}

  // The setting when it is a Setting; nullptr otherwise.
  template <typename Setting>
  const Setting* get_if() const {
    if (held_ == nullptr || held_->type() != typeid(Setting)) return nullptr;
    return &static_cast<const Model<Setting>&>(*held_).value;
  }
  template <typename Setting>
  bool holds() const {
    return get_if<Setting>() != nullptr;
  }
  // The type of the setting held; typeid(void) for none.
  std::type_index type() const { return held_ != nullptr ? held_->type() : typeid(void); }

  friend bool operator==(const PortSetting& a, const PortSetting& b) {
    if (a.held_ == nullptr || b.held_ == nullptr) return a.held_ == b.held_;
    return a.held_->Equals(*b.held_);
  }

 private:
  struct Held {
    virtual ~Held() = default;
    virtual std::type_index type() const = 0;
    virtual bool Equals(const Held& other) const = 0;
  };
  template <typename Setting>
  struct Model : Held {
    explicit Model(Setting held) : value(std::move(held)) {}
    std::type_index type() const override { return typeid(Setting); }
    bool Equals(const Held& other) const override {
      return other.type() == type() && static_cast<const Model&>(other).value == value;
    }
    Setting value;
  };
  std::shared_ptr<const Held> held_;
};

// The rest of value after prefix, which must name something (what, as the refusal writes it:
// "FILE", "DEVICE"). Throws SettingsError "VELTRANO_PORT=replay:: no FILE named; write
// replay:FILE".
std::string PrefixArgument(std::string_view value, std::string_view prefix, std::string_view what);

// The channels given after a session file's name ("capture.sr,fa=D4,invert"), taken off path;
// nothing when none are given. Throws SettingsError naming setting_value and the fault.
std::optional<ChannelMapping> TakeSessionFileChannels(std::string_view setting_value,
                                                      std::string& path);

// Parses a whole "serial:DEVICE" value. Throws SettingsError when no device is named.
SerialSetting ParseSerialSetting(std::string_view setting_value);

// Parses a whole "gpio:CHIP:FA,FB,BA,BB" value strictly: a chip, and exactly four distinct
// offsets written as decimal digits. Throws SettingsError naming the setting and the fault.
GpioSetting ParseGpioSetting(std::string_view setting_value);

// Parses a whole "sigrok:DRIVER,..." value strictly: a driver, then options each once, the
// four channels distinct, a rate as a whole number of Hz with an optional k, M or G. Throws
// SettingsError naming the setting and the fault.
SigrokSetting ParseSigrokSetting(std::string_view setting_value);

// A sample rate as the settings and options write it: a whole number of Hz above 0, with an
// optional k, M or G and an optional Hz ("20000", "20k", "20kHz", "1M"); nothing otherwise.
std::optional<std::uint64_t> ParseSampleRate(std::string_view text);

// The form a gpio value must take, as its refusals end.
extern const std::string_view kGpioForm;

// Refuses a gpio value for fault, with the form it must take.
[[noreturn]] void RefuseGpioSetting(std::string_view setting_value, std::string_view fault);

}  // namespace veltrano
