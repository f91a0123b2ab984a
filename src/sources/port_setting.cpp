// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/port_setting.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

// Turns the text of a port setting into typed values and refuses malformed text with a
// SettingsError that quotes the setting and the fault. The gpio and sigrok parsers check their own
// prefix, cut the value at its separators and fill a setting struct. Channel options go through
// one shared loop, which writes the four channels and the invert flag into a mapping, passes other
// keys to the caller's callback and returns a fault as text, so that each caller can add the form
// it expects. Nothing is kept between calls, so they may come in any order.
constexpr std::string_view kSerialForm = "expected serial:DEVICE, for example serial:/dev/ttyUSB0";

}  // namespace

// Stands outside the unnamed namespaces because the header declares it extern; inside one it would
// be a separate variable local to this file.
const std::string_view kGpioForm =
    "expected gpio:CHIP:FA,FB,BA,BB with four distinct line offsets (forward a, forward b, "
    "backward a, backward b), for example gpio:gpiochip0:17,27,22,23";

namespace {

constexpr std::string_view kSigrokForm =
    "expected sigrok:DRIVER[,conn=CONN][,fa=CH,fb=CH,ba=CH,bb=CH][,rate=RATE][,invert], for "
    "example sigrok:fx2lafw,rate=20k";
constexpr char kOptionSeparator = ',';
// A session file's name ends so; its channels may follow after a comma.
constexpr std::string_view kSessionFileMark = ".sr";
constexpr std::string_view kSessionFileForm =
    "expected replay:FILE.sr[,fa=CH,fb=CH,ba=CH,bb=CH][,invert] (the channels of the four lines "
    "in a session file), for example replay:capture.sr,fa=D4,fb=D5,ba=D6,bb=D7";
constexpr char kValueSeparator = '=';
constexpr std::string_view kConnKey = "conn";
constexpr std::string_view kRateKey = "rate";
constexpr std::string_view kInvertFlag = "invert";
// The keys of the four lines' channels.
constexpr const auto& kChannelKeys = kLineChannelNames;
// A rate's multipliers: 20k is 20 000 Hz.
struct RateUnit {
  char letter;
  std::uint64_t hertz;
};
constexpr RateUnit kRateUnits[] = {{'k', 1'000}, {'M', 1'000'000}, {'G', 1'000'000'000}};
constexpr std::string_view kHertz = "Hz";

constexpr char kChipSeparator = ':';
constexpr char kOffsetSeparator = ',';

}  // namespace

// The prefix is skipped by length and not compared, so the caller must have matched it already.
std::string PrefixArgument(std::string_view value, std::string_view prefix, std::string_view what) {
  std::string argument(value.substr(prefix.size()));
  if (argument.empty()) {
    throw SettingsError(SettingText(kPortSettingName, value) + ": no " + std::string(what) +
                        " named; write " + std::string(prefix) + std::string(what));
  }
  return argument;
}

namespace {

[[noreturn]] void RefuseSessionFileChannels(std::string_view setting_value,
                                            std::string_view fault) {
  throw SettingsError(SettingText(kPortSettingName, setting_value) + ": " + std::string(fault) +
                      "; " + std::string(kSessionFileForm));
}

}  // namespace

std::optional<ChannelMapping> TakeSessionFileChannels(std::string_view setting_value,
                                                      std::string& path) {
  // The comma is part of the search, so a path that merely ends in .sr is left untouched and
  // yields nothing. For "capture.sr,fa=D4" the mark is found at 7, the options start at 11 and
  // path is cut to 10 characters.
  const std::size_t at = path.find(std::string(kSessionFileMark) + kOptionSeparator);
  if (at == std::string::npos) return std::nullopt;
  const std::string options = path.substr(at + kSessionFileMark.size() + 1);
  path.resize(at + kSessionFileMark.size());
  // Lines the options don't name keep their default: with fa=D4 alone the other three stay on D1,
  // D2 and D3.
  ChannelMapping mapping = DefaultDeviceMapping();
  const auto fault = ParseChannelOptions(
      options, mapping, [](std::string_view key, std::string_view) -> std::optional<std::string> {
        return UnknownOption(key);
      });
  if (fault) RefuseSessionFileChannels(setting_value, *fault);
  return mapping;
}

ChannelMapping DefaultDeviceMapping() {
  ChannelMapping mapping;
  for (std::size_t i = 0; i < kSignallingLineCount; ++i) {
    mapping.channels[i] = kDefaultDeviceChannels[i];
  }
  return mapping;
}

// Compares no prefix, unlike the gpio and sigrok parsers: the value must already be known to start
// with "serial:".
SerialSetting ParseSerialSetting(std::string_view value) {
  std::string device(value.substr(kSerialPrefix.size()));
  if (device.empty()) {
    throw SettingsError(SettingText(kPortSettingName, value) + ": no device; " +
                        std::string(kSerialForm));
  }
  return SerialSetting{device};
}

namespace {

[[noreturn]] void RefuseSigrokSetting(std::string_view setting_value, std::string_view fault) {
  throw SettingsError(SettingText(kPortSettingName, setting_value) + ": " + std::string(fault) +
                      "; " + std::string(kSigrokForm));
}

}  // namespace

// Strips the suffixes from the end inwards, then needs pure digits: "20kHz" loses Hz, then k sets
// unit to 1000, and 20 gives 20000. Letters are case-sensitive, so "20K" is refused.
std::optional<std::uint64_t> ParseSampleRate(std::string_view text) {
  if (text.ends_with(kHertz)) text.remove_suffix(kHertz.size());
  std::uint64_t unit = 1;
  for (const RateUnit& candidate : kRateUnits) {
    if (!text.empty() && text.back() == candidate.letter) {
      unit = candidate.hertz;
      text.remove_suffix(1);
    }
  }
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The end check refuses text where the digits stop early, such as "1.5M". Dividing the maximum
  // by unit tests for overflow before the product is formed: 18446744073G still fits, 18446744074G
  // does not.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number == 0 ||
      number > UINT64_MAX / unit) {
    return std::nullopt;
  }
  return number * unit;
}

// Writes into mapping as it goes, so after a fault the mapping may be half changed and should be
// dropped; both callers here throw.
std::optional<std::string> ParseChannelOptions(std::string_view options, ChannelMapping& mapping,
                                               const OtherOption& other) {
  std::vector<std::string_view> seen;
  while (true) {
    const std::size_t comma = options.find(kOptionSeparator);
    const std::string_view field = options.substr(0, comma);
    // Only the first equals sign splits, so a value may contain more of them, but never a comma.
    const std::size_t equals = field.find(kValueSeparator);
    const std::string_view key = field.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1);
    // Also catches a trailing comma: removing it leaves options empty, and the next pass finds an
    // empty field.
    if (field.empty()) return "an empty option";
    // Runs before the key is looked up, so keys meant for the callback are held to one use as
    // well. The views in seen stay valid because remove_prefix moves only the view, not the text.
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      return "option \"" + std::string(key) + "\" given twice";
    }
    seen.push_back(key);
    const auto line = std::find(kChannelKeys.begin(), kChannelKeys.end(), key);
    // Tested before the missing-value check, since this is the one option written without a value;
    // even "invert=" is refused.
    if (key == kInvertFlag) {
      if (equals != std::string_view::npos) return "invert takes no value";
      mapping.invert = true;
    } else if (equals == std::string_view::npos || value.empty()) {
      return "option \"" + std::string(key) + "\" has no value";
    } else if (line != kChannelKeys.end()) {
      // The position in kChannelKeys is the line's index in the mapping, so ba, the third key,
      // sets channels[2]. Both arrays must keep the same order.
      mapping.channels[static_cast<std::size_t>(line - kChannelKeys.begin())] = value;
    } else if (const std::optional<std::string> fault = other(key, value)) {
      return fault;
    }
    if (comma == std::string_view::npos) break;
    options.remove_prefix(comma + 1);
  }
  // Compared only once every option is read, because defaults count too. "fa=D1" alone is refused,
  // as fb is still on D1, while "fa=D1,fb=D0" passes although the two clash after its first
  // option.
  const auto& channels = mapping.channels;
  for (std::size_t i = 0; i < kSignallingLineCount; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (channels[i] == channels[j]) {
        return "channel " + channels[i] + " carries both " + std::string(kChannelKeys[j]) +
               " and " + std::string(kChannelKeys[i]);
      }
    }
  }
  return std::nullopt;
}

std::string UnknownOption(std::string_view key) {
  return "unknown option \"" + std::string(key) + "\"";
}

SigrokSetting ParseSigrokSetting(std::string_view setting_value) {
  if (!setting_value.starts_with(kSigrokPrefix))
    RefuseSigrokSetting(setting_value, "not a sigrok setting");
  const std::string_view rest = setting_value.substr(kSigrokPrefix.size());
  const std::size_t comma = rest.find(kOptionSeparator);
  SigrokSetting setting;
  setting.driver = rest.substr(0, comma);
  if (setting.driver.empty()) RefuseSigrokSetting(setting_value, "no driver");
  setting.mapping = DefaultDeviceMapping();
  // Must return before the options are parsed: npos + 1 wraps to 0, and the driver name would be
  // read as the first option.
  if (comma == std::string_view::npos) return setting;
  const auto fault = ParseChannelOptions(
      rest.substr(comma + 1), setting.mapping,
      [&](std::string_view key, std::string_view value) -> std::optional<std::string> {
        if (key == kConnKey) {
          setting.conn = value;
        } else if (key == kRateKey) {
          // A rate that cannot be parsed leaves samplerate empty, which elsewhere means no rate
          // was given, so it has to become a fault here.
          setting.samplerate = ParseSampleRate(value);
          if (!setting.samplerate) {
            return "rate \"" + std::string(value) +
                   "\" is not a whole number of Hz above 0 (with k, M or G: 20k, 1M)";
          }
        } else {
          return UnknownOption(key);
        }
        return std::nullopt;
      });
  if (fault) RefuseSigrokSetting(setting_value, *fault);
  return setting;
}

// Must not return: ParseGpioSetting carries on after its checks without a return of its own, and
// relies on the throw to keep bad input from the code below.
void RefuseGpioSetting(std::string_view setting_value, std::string_view fault) {
  std::string text = SettingText(kPortSettingName, setting_value);
  text += ": ";
  text += fault;
  text += "; ";
  text += kGpioForm;
  throw SettingsError(text);
}

GpioSetting ParseGpioSetting(std::string_view setting_value) {
  if (!setting_value.starts_with(kGpioPrefix))
    RefuseGpioSetting(setting_value, "not a gpio setting");
  std::string_view rest = setting_value.substr(kGpioPrefix.size());
  // A chip path holds no colon, so the last one ends the chip.
  std::size_t colon = rest.rfind(kChipSeparator);
  if (colon == std::string_view::npos) RefuseGpioSetting(setting_value, "no line offsets");
  GpioSetting setting;
  setting.chip = rest.substr(0, colon);
  if (setting.chip.empty()) RefuseGpioSetting(setting_value, "no chip");

  std::string_view offsets = rest.substr(colon + 1);
  std::size_t count = 0;
  while (true) {
    std::size_t comma = offsets.find(kOffsetSeparator);
    std::string_view field = offsets.substr(0, comma);
    // Checked before the field is parsed or stored, so a fifth offset cannot be written past the
    // end of the array.
    if (count == kSignallingLineCount)
      RefuseGpioSetting(setting_value, "more than four line offsets");
    unsigned offset = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), offset);
    // Parsing into an unsigned accepts no sign or leading space, so "-1" and " 17" fail, as do
    // "17x", an empty field and a number too large for the type.
    if (field.empty() || error != std::errc{} || end != field.data() + field.size()) {
      RefuseGpioSetting(setting_value, "line offset \"" + std::string(field) +
                                           "\" is not a whole number 0 or above");
    }
    // Only the slots already filled are searched. The rest still hold 0, and searching them too
    // would refuse a first offset of 0 as a duplicate.
    auto taken = setting.offsets.begin() + count;
    if (std::find(setting.offsets.begin(), taken, offset) != taken) {
      RefuseGpioSetting(setting_value, "line offset " + std::to_string(offset) + " is named twice");
    }
    setting.offsets[count++] = offset;
    if (comma == std::string_view::npos) break;
    offsets.remove_prefix(comma + 1);
  }
  // The loop refuses a fifth field, so a count that differs here can only be too small.
  if (count != kSignallingLineCount)
    RefuseGpioSetting(setting_value, "fewer than four line offsets");
  return setting;
}

}  // namespace veltrano
