// SPDX-License-Identifier: GPL-3.0-or-later
// The status byte from the four modem-status inputs of a serial port (VELTRANO_PORT=serial:DEVICE):
// forward a on CTS, forward b on DSR, backward a on DCD, backward b on RI, read together with one
// TIOCMGET. ModemLines is the kernel interface, so that a test double can stand in for the device.
// While the lines stand still a read waits for the driver's notice of a change (TIOCMIWAIT, made
// in a thread of its own) or a key; where the driver cannot give that notice the port is read at a
// pace (PacedReads). The driver's interrupt counters (TIOCGICOUNT) show a pulse that came and went
// within one wake-up: it gives two bytes, the pulse and the lines after it, as a read without
// pause that saw it would.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ports/paced_reads.h"
#include "platform/ports/status_port.h"
#include "platform/process/wait.h"

namespace veltrano {

// One reading of the modem-status lines: the TIOCM_* bits, or the errno of a failed read.
struct ModemBits {
  int bits = 0;
  int error = 0;
};

// How many times the driver has seen each modem-status input change (TIOCGICOUNT). Some drivers
// count only one edge of RI; any count that moved means the line moved.
struct ModemCounts {
  int cts = 0;
  int dsr = 0;
  int dcd = 0;
  int rng = 0;
  friend bool operator==(const ModemCounts&, const ModemCounts&) = default;
};

// How long a read waits for the driver's notice before it looks at the lines anyway: a change that
// falls between two notices is then still seen.
inline constexpr std::chrono::milliseconds kModemRecheckPeriod{50};

class ModemLines {
 public:
  virtual ~ModemLines() = default;
  // The current modem-status bits, at once; never waits.
  virtual ModemBits GetModemBits() = 0;
  // The driver's counts, at once; none where the driver keeps none.
  virtual std::optional<ModemCounts> GetCounts() { return std::nullopt; }
  // A descriptor that is readable once the lines have changed, until AcknowledgeChange(); -1
  // where the driver gives no such notice (the port is then read at a pace).
  virtual int ChangeFd() { return -1; }
  virtual void AcknowledgeChange() {}
};

class SerialStatusPort : public StatusPort {
 public:
  // device names the port in the DeviceLost text.
  SerialStatusPort(std::unique_ptr<ModemLines> lines, std::string device,
                   Waiter& waiter = SystemWaiter());
  std::uint8_t ReadStatusPort() override;

 private:
  struct Reading {
    int bits = 0;
    std::optional<ModemCounts> counts;
  };
  Reading Read();
  bool Moved(const Reading& reading) const;
  void WaitForChange();
  std::uint8_t Take(const Reading& reading);

  std::unique_ptr<ModemLines> lines_;
  std::string device_;
  Waiter& waiter_;
  bool started_ = false;
  int last_bits_ = 0;  // the signalling bits of the last byte given
  std::optional<ModemCounts> last_counts_;
  std::optional<std::uint8_t> queued_;  // the lines after a pulse, for the next read
};

// Opens DEVICE for its modem-status inputs: read-only, without becoming the controlling terminal,
// without waiting for carrier, and with CLOCAL set so that a falling DCD (backward a) does not
// hang the line up; starts the wait for the driver's notice of a change. setting_value is the whole
// VELTRANO_PORT value, for the messages. Throws SettingsError when the device is missing, busy, not
// permitted or not a serial port.
std::unique_ptr<ModemLines> OpenModemLines(const std::string& device,
                                           std::string_view setting_value);

}  // namespace veltrano
