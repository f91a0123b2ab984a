// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ports/serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ports/device_open_messages.h"
#include "platform/ports/line_levels.h"
#include "platform/process/blocking_watch.h"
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

// The modem-status inputs that carry the signalling lines, and what TIOCMIWAIT waits for.
constexpr int kSignallingModemBits = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG;

// Each signalling input: its TIOCM bit and the driver's count of its changes.
struct CountedLine {
  int bit;
  int ModemCounts::*count;
};
constexpr CountedLine kCountedLines[] = {
    {TIOCM_CTS, &ModemCounts::cts},
    {TIOCM_DSR, &ModemCounts::dsr},
    {TIOCM_CAR, &ModemCounts::dcd},
    {TIOCM_RNG, &ModemCounts::rng},
};

// The errnos of a driver that has no TIOCMIWAIT or TIOCGICOUNT.
bool IsUnsupported(int error) { return error == ENOTTY || error == EINVAL || error == ENOSYS; }

std::uint8_t ByteOf(int bits) {
  return ComposeStatusByte({.forward_a = (bits & TIOCM_CTS) != 0,
                            .forward_b = (bits & TIOCM_DSR) != 0,
                            .backward_a = (bits & TIOCM_CAR) != 0,
                            .backward_b = (bits & TIOCM_RNG) != 0});
}

[[noreturn]] void RefuseOpen(const std::string& device, std::string_view setting_value, int error) {
  throw SettingsError(DeviceOpenErrorMessage(device, setting_value, error, kOpenErrorTexts));
}

// The modem-status lines of an open serial device.
class LinuxModemLines : public ModemLines {
 public:
  explicit LinuxModemLines(int fd) : fd_(fd) {}
  LinuxModemLines(const LinuxModemLines&) = delete;
  LinuxModemLines& operator=(const LinuxModemLines&) = delete;

  ~LinuxModemLines() override {
    watch_.reset();
    ::close(fd_);
  }

  ModemBits GetModemBits() override {
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) == -1) return {0, errno};
    return {bits, 0};
  }

  std::optional<ModemCounts> GetCounts() override {
    if (!counts_supported_) return std::nullopt;
    serial_icounter_struct counts{};
    if (::ioctl(fd_, TIOCGICOUNT, &counts) == -1) {
      if (IsUnsupported(errno)) counts_supported_ = false;
      return std::nullopt;
    }
    return ModemCounts{counts.cts, counts.dsr, counts.dcd, counts.rng};
  }

  // The driver's notice, from a thread that waits in TIOCMIWAIT. A driver without it ends the
  // watch at once with ENOTTY or EINVAL; one that fails otherwise (unplugged) leaves the failure
  // to the next TIOCMGET. Either way the port is then read at a pace.
  void StartWatch() {
    watch_ = std::make_unique<BlockingWatch>(
        [fd = fd_] { return ::ioctl(fd, TIOCMIWAIT, kSignallingModemBits) == -1 ? errno : 0; });
  }
  int ChangeFd() override { return watch_ && watch_->error() == 0 ? watch_->fd() : -1; }
  void AcknowledgeChange() override {
    if (watch_) watch_->Acknowledge();
  }

 private:
  int fd_;
  bool counts_supported_ = true;
  // Declared last: stopped before the descriptor it waits on is closed.
  std::unique_ptr<BlockingWatch> watch_;
};

}  // namespace

SerialStatusPort::SerialStatusPort(std::unique_ptr<ModemLines> lines, std::string device,
                                   Waiter& waiter)
    : lines_(std::move(lines)), device_(std::move(device)), waiter_(waiter) {}

std::uint8_t SerialStatusPort::ReadStatusPort() {
  if (queued_) {
    const std::uint8_t value = *queued_;
    queued_.reset();
    return value;
  }
  Reading reading = Read();
  if (started_ && !Moved(reading)) {
    WaitForChange();
    reading = Read();
  }
  return Take(reading);
}

SerialStatusPort::Reading SerialStatusPort::Read() {
  const ModemBits bits =
      ReadFromDevice([this] { return lines_->GetModemBits(); }, "serial device", device_);
  return {bits.bits & kSignallingModemBits, lines_->GetCounts()};
}

bool SerialStatusPort::Moved(const Reading& reading) const {
  return reading.bits != last_bits_ || (reading.counts && reading.counts != last_counts_);
}

void SerialStatusPort::WaitForChange() {
  const int fd = lines_->ChangeFd();
  if (fd < 0) {
    waiter_.WaitUntil(WaitClock::now() + kPacedReadPeriod);
    return;
  }
  waiter_.WaitUntil(WaitClock::now() + kModemRecheckPeriod, {&fd, 1});
  lines_->AcknowledgeChange();
}

std::uint8_t SerialStatusPort::Take(const Reading& reading) {
  // A line whose count moved while its level is as the last byte showed it has pulsed.
  int pulsed = 0;
  if (started_ && reading.counts && last_counts_) {
    for (const CountedLine& line : kCountedLines) {
      const bool moved = (*reading.counts).*line.count != (*last_counts_).*line.count;
      if (moved && (reading.bits & line.bit) == (last_bits_ & line.bit)) pulsed |= line.bit;
    }
  }
  started_ = true;
  last_bits_ = reading.bits;
  last_counts_ = reading.counts;
  if (pulsed == 0) return ByteOf(reading.bits);
  queued_ = ByteOf(reading.bits);
  return ByteOf(reading.bits ^ pulsed);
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
  lines->StartWatch();
  return lines;
}

}  // namespace veltrano
