// SPDX-License-Identifier: GPL-3.0-or-later
// The status register of a real parallel port, through the kernel's user-space parallel-port
// driver (ppdev) and libieee1284. The port is opened exclusively and claimed for the whole run.
// libieee1284 reports the status lines by their IEEE 1284 sense, BUSY un-inverted; the run
// works on the byte exactly as the PC register presents it, bit 7 inverted against its pin, so
// the inversion is put back here. ppdev gives no notice of a change on the status lines (its
// interrupt is nAck's alone), so the port is read at a pace (PacedReads) while they stand still.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ports/paced_reads.h"
#include "platform/ports/status_port.h"

struct parport;

namespace veltrano {

// The PC status register byte from what ieee1284_read_status returned.
std::uint8_t StatusRegisterFromIeee1284(int status);

class ParportStatusPort : public StatusPort {
 public:
  // device: a /dev/parportN (or a port name such as parport0), empty for the first port.
  // setting_value is the whole VELTRANO_PORT value, for the messages. Throws SettingsError
  // naming the device, the setting and what to do.
  static std::unique_ptr<ParportStatusPort> Open(const std::string& device,
                                                 std::string_view setting_value);
  ~ParportStatusPort() override;
  ParportStatusPort(const ParportStatusPort&) = delete;
  ParportStatusPort& operator=(const ParportStatusPort&) = delete;

  // Throws DeviceLost when the port can no longer be read. Sleeps kPacedReadPeriod before the
  // register is read again when it stands as the previous read left it.
  std::uint8_t ReadStatusPort() override;

 private:
  ParportStatusPort(parport* port, std::string device)
      : port_(port), device_(std::move(device)), paced_(SystemWaiter()) {}
  std::uint8_t ReadRegister();

  parport* port_;
  std::string device_;
  PacedReads paced_;
};

}  // namespace veltrano
