// The platform settings, read once at start from the environment, because a Linux machine
// has to be told what the PC had built in: VELTRANO_DRIVE_C, the host directory that stands for
// drive C: (default: the current directory), and VELTRANO_PORT, where the status byte comes
// from; and VELTRANO_RECORD, a host file that records every change of the port. A setting that
// cannot be used refuses the start with SettingsError: one line that names the setting and says
// what to do. The system itself reads no setting.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace veltrano {

inline constexpr std::string_view kDriveCSettingName = "VELTRANO_DRIVE_C";
inline constexpr std::string_view kPortSettingName = "VELTRANO_PORT";
inline constexpr std::string_view kRecordSettingName = "VELTRANO_RECORD";
// The values of VELTRANO_PORT (serial: and gpio: are in platform/line_sources.h).
inline constexpr std::string_view kParportValue = "parport";
inline constexpr std::string_view kParportPrefix = "parport:";
inline constexpr std::string_view kReplayPrefix = "replay:";
inline constexpr std::string_view kPlayPrefix = "play:";
inline constexpr std::string_view kDemoValue = "demo";

// Not a run of the system: the start is refused with this text on standard error.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A setting as the refusals show it: "NAME=VALUE", the value as ShownText shows it.
std::string SettingText(std::string_view name, std::string_view value);

enum class PortSource : unsigned char {
  kParport,     // a parallel port through ppdev: the first one, or port_argument
  kReplay,      // the trace port_argument in virtual time
  kPlay,        // the trace port_argument in real time
  kDemo,        // the built-in demo call
  kLineSource,  // serial:DEVICE or gpio:CHIP:FA,FB,BA,BB (platform/line_sources.h)
};

struct PlatformSettings {
  std::string drive_c;  // an existing directory, as an absolute path
  PortSource port = PortSource::kParport;
  std::string port_argument;  // the device (empty: the first port) or the trace file
  std::string port_value;     // VELTRANO_PORT as given ("parport" when unset), for messages
  std::string record;         // VELTRANO_RECORD as given, a host path; empty: no recording
};

// The settings from the values (nullptr: unset; an empty value counts as unset), with the
// current directory as the default drive C.
PlatformSettings ParsePlatformSettings(const char* drive_c, const char* port,
                                       const char* record = nullptr);
// The settings from the environment.
PlatformSettings ReadPlatformSettings();

}  // namespace veltrano
