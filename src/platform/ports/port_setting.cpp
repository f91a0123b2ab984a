#include "platform/ports/port_setting.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

constexpr std::string_view kPortChoices =
    "use parport, parport:/dev/parportN, replay:FILE, play:FILE, demo, serial:DEVICE or "
    "gpio:CHIP:FA,FB,BA,BB";
constexpr std::string_view kSerialForm = "expected serial:DEVICE, for example serial:/dev/ttyUSB0";

constexpr std::string_view kGpioForm =
    "expected gpio:CHIP:FA,FB,BA,BB with four distinct line offsets (forward a, forward b, "
    "backward a, backward b), for example gpio:gpiochip0:17,27,22,23";
constexpr char kChipSeparator = ':';
constexpr char kOffsetSeparator = ',';

// The rest of value after prefix, which must name something.
std::string Argument(std::string_view value, std::string_view prefix, std::string_view what) {
  // The value must already be known to start with prefix. The word in what serves twice in the
  // message, as the thing that is missing and as the placeholder after the prefix.
  std::string argument(value.substr(prefix.size()));
  if (argument.empty()) {
    throw SettingsError(SettingText(kPortSettingName, value) + ": no " + std::string(what) +
                        " named; write " + std::string(prefix) + std::string(what));
  }
  return argument;
}

}  // namespace

PortSetting ParsePortSetting(std::string_view value) {
  if (value == kParportValue) return ParallelPortSetting{};
  if (value.starts_with(kParportPrefix)) {
    return ParallelPortSetting{Argument(value, kParportPrefix, "DEVICE")};
  }
  if (value.starts_with(kReplayPrefix))
    return ReplaySetting{Argument(value, kReplayPrefix, "FILE")};
  if (value.starts_with(kPlayPrefix)) return PlaySetting{Argument(value, kPlayPrefix, "FILE")};
  if (value == kDemoValue) return DemoSetting{};
  if (value.starts_with(kSerialPrefix)) {
    std::string device(value.substr(kSerialPrefix.size()));
    if (device.empty()) {
      throw SettingsError(SettingText(kPortSettingName, value) + ": no device; " +
                          std::string(kSerialForm));
    }
    return SerialSetting{device};
  }
  if (value.starts_with(kGpioPrefix)) return ParseGpioSetting(value);
  if (IsSpanSetting(value)) return ParseSpanSetting(value, kPortSettingName);
  throw SettingsError(SettingText(kPortSettingName, value) + ": unknown port; " +
                      std::string(kPortChoices));
}

// Always throws. ParseGpioSetting relies on that, carrying on after each call as if the fault were
// ruled out.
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
    // Tested before the field is parsed and stored, so a fifth offset is refused before it could
    // be written past the end of the array.
    if (count == kSignallingLineCount)
      RefuseGpioSetting(setting_value, "more than four line offsets");
    unsigned offset = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), offset);
    // from_chars takes no sign or leading space for an unsigned number and reports one too large
    // for the type, so "-1", " 5" and an overflowing offset all end here, as does trailing text
    // such as "17x".
    if (field.empty() || error != std::errc{} || end != field.data() + field.size()) {
      RefuseGpioSetting(setting_value, "line offset \"" + std::string(field) +
                                           "\" is not a whole number 0 or above");
    }
    // The search covers only the offsets filled so far, so a first offset of 0 is not mistaken for
    // a repeat of an unfilled entry.
    auto taken = setting.offsets.begin() + count;
    if (std::find(setting.offsets.begin(), taken, offset) != taken) {
      RefuseGpioSetting(setting_value, "line offset " + std::to_string(offset) + " is named twice");
    }
    setting.offsets[count++] = offset;
    if (comma == std::string_view::npos) break;
    offsets.remove_prefix(comma + 1);
  }
  // Only too few can be left at this point, since the loop has refused a fifth.
  if (count != kSignallingLineCount)
    RefuseGpioSetting(setting_value, "fewer than four line offsets");
  return setting;
}

}  // namespace veltrano
