// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ports/parport_port.h"

#include <ieee1284.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ports/device_open_messages.h"
#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

constexpr std::string_view kFirstPortName = "the first parallel port";
constexpr std::string_view kFirstPpdevDevice = "/dev/parport0";
constexpr std::string_view kPpdevPrefix = "/dev/parport";
std::string NoPortAdvice() {
  return "load the parallel-port drivers (sudo modprobe -a parport_pc ppdev), or set " +
         std::string(kPortSettingName) + " to demo, replay:FILE or play:FILE";
}
constexpr std::string_view kMissingAdvice = "name an existing /dev/parportN";
constexpr std::string_view kDeniedAdvice =
    "join the lp group (sudo usermod -aG lp $USER) and log in again";
constexpr std::string_view kBusyAdvice = "another program holds the port; end that program first";
constexpr std::string_view kInitAdvice =
    "another driver may hold the port (the printer driver lp: sudo rmmod lp)";
// The errno of a failed system call under libieee1284, by what the operator can do about it.
constexpr OpenErrorText kOpenErrorTexts[] = {
    {EACCES, {}, kDeniedAdvice},  {EPERM, {}, kDeniedAdvice},   {EBUSY, {}, kBusyAdvice},
    {ENOENT, {}, kMissingAdvice}, {ENODEV, {}, kMissingAdvice}, {ENXIO, {}, kMissingAdvice},
};

[[noreturn]] void Refuse(std::string_view device, std::string_view setting_value,
                         std::string_view reason, std::string_view advice) {
  throw SettingsError(DeviceOpenMessage(device, setting_value, reason, advice));
}

// A failed libieee1284 call, sorted into what the operator can do about it.
[[noreturn]] void RefuseResult(std::string_view device, std::string_view setting_value, int result,
                               int error) {
  if (result == E1284_SYS) {
    throw SettingsError(DeviceOpenErrorMessage(device, setting_value, error, kOpenErrorTexts));
  }
  if (result == E1284_INIT) {
    Refuse(device, setting_value, "the port could not be initialised", kInitAdvice);
  }
  Refuse(device, setting_value, "libieee1284 error " + std::to_string(result), {});
}

bool IsPpdev(const parport* port) {
  return port->filename != nullptr && std::string_view(port->filename).starts_with(kPpdevPrefix);
}

// How the messages name a port: its ppdev device, else its name (the I/O address).
std::string DeviceOf(const parport* port) {
  if (IsPpdev(port)) return port->filename;
  if (port->name != nullptr) return std::string("the parallel port at ") + port->name;
  return std::string(kFirstPortName);
}

bool Names(const parport* port, std::string_view device) {
  return (port->filename != nullptr && device == port->filename) ||
         (port->name != nullptr && device == port->name);
}

}  // namespace

std::uint8_t StatusRegisterFromIeee1284(int status) {
  return static_cast<std::uint8_t>((status ^ S1284_INVERTED) & 0xFF);
}

std::unique_ptr<ParportStatusPort> ParportStatusPort::Open(const std::string& device,
                                                           std::string_view setting_value) {
  // libieee1284 passes over a ppdev device it may not open and offers direct port access
  // instead, which only root has: a refused device is told as such first.
  const std::string probe = device.empty() ? std::string(kFirstPpdevDevice) : device;
  if (::access(probe.c_str(), R_OK | W_OK) != 0) {
    int error = errno;
    if (error == EACCES || error == EPERM) {
      Refuse(probe, setting_value, std::strerror(error), kDeniedAdvice);
    }
    if (!device.empty()) Refuse(device, setting_value, std::strerror(error), kMissingAdvice);
  }

  std::string shown = device.empty() ? std::string(kFirstPortName) : device;
  parport_list list{};
  int result = ieee1284_find_ports(&list, 0);
  if (result != E1284_OK) RefuseResult(shown, setting_value, result, errno);

  // The named port; else the first one that ppdev serves, else the first one at all.
  parport* chosen = nullptr;
  for (int i = 0; i < list.portc && chosen == nullptr; ++i) {
    if (device.empty() ? IsPpdev(list.portv[i]) : Names(list.portv[i], device)) {
      chosen = list.portv[i];
    }
  }
  if (chosen == nullptr && device.empty() && list.portc > 0) chosen = list.portv[0];
  if (chosen == nullptr) {
    ieee1284_free_ports(&list);
    if (device.empty()) Refuse(shown, setting_value, "no parallel port found", NoPortAdvice());
    Refuse(shown, setting_value, "not a parallel port that the system knows", kMissingAdvice);
  }
  const bool ppdev = IsPpdev(chosen);

  shown = DeviceOf(chosen);
  int capabilities = 0;
  result = ieee1284_open(chosen, F1284_EXCL, &capabilities);
  int error = errno;
  ieee1284_free_ports(&list);  // an opened port stays valid
  if (result != E1284_OK) {
    // Without ppdev only direct port access is left, and it was refused.
    if (!ppdev) Refuse(shown, setting_value, "no ppdev device serves it", NoPortAdvice());
    RefuseResult(shown, setting_value, result, error);
  }
  if ((capabilities & CAP1284_RAW) == 0) {
    ieee1284_close(chosen);
    Refuse(shown, setting_value, "the port gives no access to its status lines", {});
  }
  result = ieee1284_claim(chosen);
  if (result != E1284_OK) {
    error = errno;
    ieee1284_close(chosen);
    RefuseResult(shown, setting_value, result, error);
  }
  return std::unique_ptr<ParportStatusPort>(new ParportStatusPort(chosen, shown));
}

ParportStatusPort::~ParportStatusPort() {
  ieee1284_release(port_);
  ieee1284_close(port_);
}

std::uint8_t ParportStatusPort::ReadStatusPort() {
  return paced_.Next([this] { return ReadRegister(); });
}

std::uint8_t ParportStatusPort::ReadRegister() {
  int status = ieee1284_read_status(port_);
  if (status < 0) {
    throw DeviceLost("parallel port " + device_ + " can no longer be read (libieee1284 error " +
                     std::to_string(status) + ")");
  }
  return StatusRegisterFromIeee1284(status);
}

}  // namespace veltrano
