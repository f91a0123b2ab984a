// SPDX-License-Identifier: GPL-3.0-or-later
// "sigrok:DRIVER,...": a logic analyser through a libsigrok driver.
#include "platform/process/real_clock.h"
#include "platform/process/settings_error.h"
#include "platform/sigrok/sigrok_module.h"
#include "sources/sigrok_port.h"
#include "sources/source_registry.h"

namespace veltrano {
namespace {

// The parsed setting becomes a DeviceRequest, the library opens the device, and a SigrokStatusPort
// starts sampling on it. That port is also its own clock, so the result carries the same object
// three times: once as owner and twice as a plain pointer. A LogicError on the way is turned into
// a refusal of the setting.
OpenedPort Open(const PortSetting& port_setting, std::string_view setting_value, std::string_view) {
  const SigrokSetting& setting = *port_setting.get_if<SigrokSetting>();
  DeviceRequest request{setting.driver,
                        setting.conn,
                        {setting.mapping.channels.begin(), setting.mapping.channels.end()},
                        setting.samplerate};
  // The port keeps a reference to this clock, so it must outlive the port; being static, it is
  // shared by every port opened here.
  static RealPreciseClock clock;
  std::unique_ptr<SigrokStatusPort> port;
  try {
    // Both opening the device and starting the acquisition in the constructor can throw
    // LogicError, so both stand inside the try.
    port = std::make_unique<SigrokStatusPort>(SystemLogicLibrary().OpenDevice(request),
                                              setting.mapping, "sigrok device " + setting.driver,
                                              clock);
  } catch (const LogicError& error) {
    throw SettingsError(SettingText(kPortSettingName, setting_value) + ": " + error.what());
  }
  // Both pointers are taken before the move below, after which port is null.
  Clock* port_clock = port.get();
  PreciseClock* precise_clock = port.get();
  return {std::move(port), port_clock, {}, precise_clock};
}

}  // namespace

extern const SourceRow kSigrokRow = {
    .name = kSigrokPrefix,
    .form = "sigrok:DRIVER[,OPTION...]",
    .usage =
        "sigrok:DRIVER[,conn=..][,fa=CH,fb=CH,ba=CH,bb=CH][,rate=RATE][,invert] (a logic "
        "analyser)",
    .options = "conn= fa= fb= ba= bb= rate= invert",
    .help = "a logic analyser through a libsigrok driver",
    .example = "sigrok:fx2lafw,rate=20k",
    .parse = [](std::string_view value) -> PortSetting { return ParseSigrokSetting(value); },
    .holds = HoldsSetting<SigrokSetting>,
    .open = Open,
};

}  // namespace veltrano
