// The status byte from the four modem-status inputs of a serial port (VELTRANO_PORT=serial:DEVICE):
// forward a on CTS, forward b on DSR, backward a on DCD, backward b on RI, read together with one
// TIOCMGET. ModemLines is the kernel interface, so that a test double can stand in for the device.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ports/status_port.h"

namespace veltrano {

// One reading of the modem-status lines: the TIOCM_* bits, or the errno of a failed read.
struct ModemBits {
  int bits = 0;
  int error = 0;
};

class ModemLines {
 public:
  virtual ~ModemLines() = default;
  // The current modem-status bits, at once; never waits.
  virtual ModemBits GetModemBits() = 0;
};

class SerialStatusPort : public StatusPort {
 public:
  // device names the port in the DeviceLost text.
  SerialStatusPort(std::unique_ptr<ModemLines> lines, std::string device);
  std::uint8_t ReadStatusPort() override;

 private:
  std::unique_ptr<ModemLines> lines_;
  std::string device_;
};

// Opens DEVICE for its modem-status inputs: read-only, without becoming the controlling terminal,
// without waiting for carrier, and with CLOCAL set so that a falling DCD (backward a) does not
// hang the line up. setting_value is the whole VELTRANO_PORT value, for the messages. Throws
// SettingsError when the device is missing, busy, not permitted or not a serial port.
std::unique_ptr<ModemLines> OpenModemLines(const std::string& device,
                                           std::string_view setting_value);

}  // namespace veltrano
