#include "platform/ports/serial_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ports/device_open_messages.h"
#include "platform/ports/line_levels.h"
#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

constexpr std::string_view kMissingAdvice =
    "check that the adapter is plugged in, or name another device";
constexpr std::string_view kBusyAdvice = "another program holds it; end that program first";
constexpr std::string_view kDeniedAdvice =
    "join the dialout group (sudo usermod -aG dialout $USER) and log in again";
constexpr std::string_view kNotSerialReason = "not a serial port with modem-status inputs";
constexpr std::string_view kNotSerialAdvice = "name a serial device such as /dev/ttyUSB0";
// What an open that failed tells the operator, by errno.
constexpr OpenErrorText kOpenErrorTexts[] = {
    {ENOENT, {}, kMissingAdvice},
    {ENODEV, {}, kMissingAdvice},
    {ENXIO, {}, kMissingAdvice},
    {EIO, {}, kMissingAdvice},  // a ttyS with no port behind it
    {EBUSY, {}, kBusyAdvice},
    {EACCES, {}, kDeniedAdvice},
    {EPERM, {}, kDeniedAdvice},
    {ENOTTY, kNotSerialReason, kNotSerialAdvice},
    {EINVAL, kNotSerialReason, kNotSerialAdvice},
};

[[noreturn]] void RefuseOpen(const std::string& device, std::string_view setting_value, int error) {
  throw SettingsError(DeviceOpenErrorMessage(device, setting_value, error, kOpenErrorTexts));
}

// The modem-status lines of an open serial device.
class LinuxModemLines : public ModemLines {
 public:
  explicit LinuxModemLines(int fd) : fd_(fd) {}
  ~LinuxModemLines() override { ::close(fd_); }
  LinuxModemLines(const LinuxModemLines&) = delete;
  LinuxModemLines& operator=(const LinuxModemLines&) = delete;

  ModemBits GetModemBits() override {
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) == -1) return {0, errno};
    return {bits, 0};
  }

 private:
  int fd_;
};

}  // namespace

SerialStatusPort::SerialStatusPort(std::unique_ptr<ModemLines> lines, std::string device)
    : lines_(std::move(lines)), device_(std::move(device)) {}

std::uint8_t SerialStatusPort::ReadStatusPort() {
  const ModemBits reading =
      ReadFromDevice([this] { return lines_->GetModemBits(); }, "serial device", device_);
  return ComposeStatusByte({.forward_a = (reading.bits & TIOCM_CTS) != 0,
                            .forward_b = (reading.bits & TIOCM_DSR) != 0,
                            .backward_a = (reading.bits & TIOCM_CAR) != 0,
                            .backward_b = (reading.bits & TIOCM_RNG) != 0});
}

std::unique_ptr<ModemLines> OpenModemLines(const std::string& device,
                                           std::string_view setting_value) {
  int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd == -1) RefuseOpen(device, setting_value, errno);
  auto lines = std::make_unique<LinuxModemLines>(fd);

  // Without CLOCAL the driver hangs the line up when DCD falls, and every later read of it fails.
  termios settings{};
  if (::tcgetattr(fd, &settings) == -1) RefuseOpen(device, setting_value, errno);
  if ((settings.c_cflag & CLOCAL) == 0) {
    settings.c_cflag |= CLOCAL;
    if (::tcsetattr(fd, TCSANOW, &settings) == -1) RefuseOpen(device, setting_value, errno);
  }
  // Keep other programs from opening the port (and driving its lines) during the run.
  ::ioctl(fd, TIOCEXCL);

  // A terminal without modem lines (a pseudo-terminal, a console) refuses the read itself.
  ModemBits first = lines->GetModemBits();
  if (first.error != 0) RefuseOpen(device, setting_value, first.error);
  return lines;
}

}  // namespace veltrano
