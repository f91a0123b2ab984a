// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ports/parport_port.h"

#include <gtest/gtest.h>
#include <ieee1284.h>

#include <string>

#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

TEST(ParportStatusTest, BusyIsPutBackInvertedAsThePcRegisterPresentsIt) {
  struct Case {
    int ieee1284;            // what ieee1284_read_status reports
    std::uint8_t register_;  // the PC status register
  };
  const Case kCases[] = {
      // All four inputs low: BUSY low reads as a 1 in bit 7 of the register (LineCode 8).
      {0x00, 0x80},
      // BUSY high (forward a = 1), the others low: LineCode 0.
      {S1284_BUSY, 0x00},
      {S1284_NACK, 0xC0},
      {S1284_PERROR, 0xA0},  // backward a: LineCode 10 with forward a low
      {S1284_SELECT, 0x90},
      {S1284_BUSY | S1284_PERROR, 0x20},  // the idle R2 line: LineCode 2
      {S1284_BUSY | S1284_NACK | S1284_PERROR | S1284_SELECT, 0x70},
      {S1284_NFAULT | 0x07, 0x8F},  // the low bits pass as they are
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(StatusRegisterFromIeee1284(c.ieee1284), c.register_) << c.ieee1284;
  }
}

TEST(ParportOpenTest, AMissingDeviceIsRefusedNamingItAndTheSetting) {
  try {
    ParportStatusPort::Open("/dev/parport-none", "parport:/dev/parport-none");
    ADD_FAILURE() << "opened";
  } catch (const SettingsError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot open /dev/parport-none (VELTRANO_PORT=parport:/dev/parport-none): No such "
              "file or directory; name an existing /dev/parportN");
  }
}

}  // namespace
}  // namespace veltrano
