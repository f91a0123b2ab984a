// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ports/open_port.h"

#include <string>
#include <type_traits>

#include "platform/ports/gpio_port.h"
#include "platform/ports/parport_port.h"
#include "platform/ports/serial_port.h"
#include "platform/ports/session_files.h"
#include "platform/ports/sigrok_port.h"
#include "platform/ports/span_port.h"
#include "platform/ports/trace_file.h"
#include "platform/ports/trace_sources.h"
#include "platform/process/real_clock.h"
#include "platform/process/settings_error.h"
#include "platform/sigrok/sigrok_module.h"

namespace veltrano {
namespace {

// Opening the device and building the port share one try block, so a LogicError from either
// refuses the start as a SettingsError that names the setting's value; other exceptions pass
// through unchanged.
std::unique_ptr<SigrokStatusPort> OpenSigrokPort(const SigrokSetting& setting,
                                                 std::string_view setting_value) {
  DeviceRequest request{setting.driver,
                        setting.conn,
                        {setting.mapping.channels.begin(), setting.mapping.channels.end()},
                        setting.samplerate};
  // Static because the port goes on using a clock after this function has returned; later calls
  // share the same one.
  static RealPreciseClock clock;
  try {
    return std::make_unique<SigrokStatusPort>(SystemLogicLibrary().OpenDevice(request),
                                              setting.mapping, "sigrok device " + setting.driver,
                                              clock);
  } catch (const LogicError& error) {
    throw SettingsError(SettingText(kPortSettingName, setting_value) + ": " + error.what());
  }
}

// The trace a replay or play setting names, refused as a setting when it cannot be read; a
// session file (.sr) is read through libsigrok.
std::vector<Observation> LoadNamedTrace(const std::string& path,
                                        const std::optional<ChannelMapping>& channels,
                                        std::string_view setting_name, std::string& torn_warning) {
  // Both loaders report failure by TraceError, whose text is passed on as it stands, without the
  // prefix OpenSigrokPort adds. `channels` matters only for a session file, and `torn_warning` is
  // handed only to the trace file loader, so for a session file it stays as the caller set it.
  try {
    if (IsSessionFilePath(path)) {
      return LoadSessionFile(SystemLogicLibrary(), path, channels).events;
    }
    return LoadTraceFile(path, setting_name, &torn_warning);
  } catch (const TraceError& error) {
    throw SettingsError(error.what());
  }
}

}  // namespace

// The type held by the variant picks the branch at compile time. Fields of OpenedPort that a
// branch does not list keep their defaults.
OpenedPort OpenPort(const PortSetting& setting, std::string_view setting_value,
                    std::string_view setting_name) {
  return std::visit(
      [&](const auto& source) -> OpenedPort {
        using Source = std::decay_t<decltype(source)>;
        if constexpr (std::is_same_v<Source, ParallelPortSetting>) {
          // An empty device asks for the first port that ppdev serves, else the first one found.
          return {ParportStatusPort::Open(source.device, setting_value)};
        } else if constexpr (std::is_same_v<Source, ReplaySetting>) {
          std::string warning;
          auto replay = std::make_unique<ReplaySource>(
              LoadNamedTrace(source.trace_path, source.channels, setting_name, warning));
          // Taken before the move: the braced list is evaluated left to right, so `replay.get()`
          // after `std::move(replay)` would be null. The replay is its own clock, so the pointer
          // is good only while the port lives.
          Clock* clock = replay.get();
          return {std::move(replay), clock, warning};
        } else if constexpr (std::is_same_v<Source, PlaySetting>) {
          std::string warning;
          auto play = std::make_unique<PlaySource>(
              LoadNamedTrace(source.trace_path, source.channels, setting_name, warning));
          // Unlike a replay, a play hands over no clock of its own.
          return {std::move(play), nullptr, warning};
        } else if constexpr (std::is_same_v<Source, DemoSetting>) {
          return {std::make_unique<DemoSource>()};
        } else if constexpr (std::is_same_v<Source, SerialSetting>) {
          return {std::make_unique<SerialStatusPort>(OpenModemLines(source.device, setting_value),
                                                     source.device)};
        } else if constexpr (std::is_same_v<Source, SpanSetting>) {
          SpanChannelPort channel = OpenSpanChannelPort(source, setting_value);
          // The notice goes where the trace branches put their warning.
          return {std::move(channel.port), channel.clock, std::move(channel.notice)};
        } else if constexpr (std::is_same_v<Source, GpioSetting>) {
          // The lines are requested before the port is built, so a refused chip or offset throws
          // with no port made.
          return {
              std::make_unique<GpioStatusPort>(OpenGpioLines(source, setting_value), source.chip)};
        } else {
          // A setting type added to the variant without a branch lands here and stops the build.
          static_assert(std::is_same_v<Source, SigrokSetting>, "every port setting is opened");
          auto port = OpenSigrokPort(source, setting_value);
          // One object serves as port, clock and precise clock; both pointers are taken before
          // ownership moves and end with the port.
          Clock* clock = port.get();
          PreciseClock* precise_clock = port.get();
          return {std::move(port), clock, {}, precise_clock};
        }
      },
      setting);
}

}  // namespace veltrano
