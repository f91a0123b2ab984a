// SPDX-License-Identifier: GPL-3.0-or-later
// The serial source: the modem-status bits become the port's byte, a device that goes away ends
// the run with DeviceLost, and a device that cannot serve is refused at start with a clear line.
#include "platform/ports/serial_port.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "doubles/fake_modem_lines.h"
#include "doubles/fake_waiter.h"
#include "sources/open_port.h"
#include "sources/source_registry.h"
#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

using testing::AllOf;
using testing::HasSubstr;

constexpr char kDevice[] = "/dev/ttyUSB7";

// Every wait ends at once.
FakeWaiter g_no_wait;

SerialStatusPort PortOf(std::vector<ModemBits> readings) {
  return SerialStatusPort(std::make_unique<FakeModemLines>(std::move(readings)), kDevice,
                          g_no_wait);
}

struct BitsCase {
  int bits;
  std::uint8_t byte;
};

class SerialBitsTest : public testing::TestWithParam<BitsCase> {};

TEST_P(SerialBitsTest, ModemBitsGiveThePortByte) {
  SerialStatusPort port = PortOf({{GetParam().bits, 0}});
  EXPECT_EQ(port.ReadStatusPort(), GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(
    EachLineAndTheOthersIgnored, SerialBitsTest,
    testing::Values(BitsCase{0, 0x80},          // forward a low shows as bit 7 set
                    BitsCase{TIOCM_CTS, 0x00},  // forward a
                    BitsCase{TIOCM_DSR, 0xC0},  // forward b
                    BitsCase{TIOCM_CAR, 0xA0},  // backward a
                    BitsCase{TIOCM_RNG, 0x90},  // backward b
                    BitsCase{TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG, 0x70},
                    // The outputs and the other status bits of the port play no part.
                    BitsCase{TIOCM_DTR | TIOCM_RTS | TIOCM_LE | TIOCM_ST | TIOCM_SR, 0x80},
                    BitsCase{TIOCM_CTS | TIOCM_CAR | TIOCM_DTR | TIOCM_RTS, 0x20}));

TEST(SerialStatusPortTest, FollowsTheLinesReadByRead) {
  SerialStatusPort port = PortOf({{TIOCM_CTS | TIOCM_CAR, 0},    // idle: 1-0 1-0
                                  {TIOCM_CAR, 0},                // seizure: 0-0 1-0
                                  {0, EINTR},                    // an interrupted read is repeated
                                  {TIOCM_CAR | TIOCM_RNG, 0}});  // seizure ack: 0-0 1-1
  EXPECT_EQ(port.ReadStatusPort(), 0x20);
  EXPECT_EQ(port.ReadStatusPort(), 0xA0);
  EXPECT_EQ(port.ReadStatusPort(), 0xB0);
  EXPECT_EQ(port.ReadStatusPort(), 0xB0);
}

class SerialUnpluggedTest : public testing::TestWithParam<int> {};

TEST_P(SerialUnpluggedTest, ReadFailureIsDeviceLostNamingTheDevice) {
  SerialStatusPort port = PortOf({{TIOCM_CTS, 0}, {0, GetParam()}});
  EXPECT_EQ(port.ReadStatusPort(), 0x00);
  try {
    port.ReadStatusPort();
    FAIL() << "no DeviceLost";
  } catch (const DeviceLost& lost) {
    EXPECT_THAT(lost.what(), HasSubstr(kDevice));
  }
}

INSTANTIATE_TEST_SUITE_P(UsbAdapterGone, SerialUnpluggedTest, testing::Values(EIO, ENODEV, ENXIO));

// The start-up refusal of a serial value, parsed and opened, or "" when it opened.
std::string Refusal(const std::string& value) {
  try {
    OpenPort(ParsePortSetting(value), value);
  } catch (const SettingsError& error) {
    return error.what();
  }
  return "";
}

TEST(SerialOpenTest, MissingDeviceIsRefusedNamingDeviceAndSetting) {
  EXPECT_THAT(
      Refusal("serial:/dev/veltrano-no-such-tty"),
      AllOf(HasSubstr("/dev/veltrano-no-such-tty"),
            HasSubstr("VELTRANO_PORT=serial:/dev/veltrano-no-such-tty"), HasSubstr("plugged in")));
}

TEST(SerialOpenTest, DeviceWithoutModemLinesIsRefused) {
  // Not a terminal at all.
  EXPECT_THAT(Refusal("serial:/dev/null"), HasSubstr("not a serial port"));
  // A terminal, but one without modem-status lines.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_NE(master, -1);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  EXPECT_THAT(Refusal("serial:" + slave), AllOf(HasSubstr(slave), HasSubstr("not a serial port")));
  close(master);
}

TEST(SerialOpenTest, EmptyDeviceIsRefused) {
  EXPECT_THAT(Refusal("serial:"), HasSubstr("VELTRANO_PORT=serial:"));
}

TEST(SerialOpenTest, DeniedDeviceNamesTheDialoutGroup) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens every device";
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("veltrano-denied-" + std::to_string(getpid()));
  int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0);
  ASSERT_NE(fd, -1);
  close(fd);
  std::string refusal = Refusal("serial:" + path.string());
  std::filesystem::remove(path);
  EXPECT_THAT(refusal, AllOf(HasSubstr(path.string()), HasSubstr("dialout group")));
}

TEST(SerialOpenTest, DeviceHeldExclusivelyIsRefusedAsBusy) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens a port held exclusively";
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_NE(master, -1);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  int holder = open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_NE(holder, -1);
  ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
  EXPECT_THAT(Refusal("serial:" + slave), HasSubstr("another program holds it"));
  close(holder);
  close(master);
}

// A driver with interrupt counters and a notice of changes: each reading is the bits and the counts
// together; the notice is a pipe the test fills.
class CountingModemLines : public ModemLines {
 public:
  struct Reading {
    int bits;
    ModemCounts counts;
  };
  explicit CountingModemLines(std::vector<Reading> readings, bool notice = true)
      : readings_(std::move(readings)) {
    if (notice && ::pipe(notice_) != 0) notice_[0] = notice_[1] = -1;
  }
  ~CountingModemLines() override {
    for (int fd : notice_) {
      if (fd >= 0) ::close(fd);
    }
  }
  // The bits, then the counts, of one reading; the last one stands still.
  ModemBits GetModemBits() override { return {readings_[next_].bits, 0}; }
  std::optional<ModemCounts> GetCounts() override {
    const ModemCounts counts = readings_[next_].counts;
    if (next_ + 1 < readings_.size()) ++next_;
    return counts;
  }
  int ChangeFd() override { return notice_[0]; }
  void AcknowledgeChange() override { ++acknowledged_; }
  int acknowledged() const { return acknowledged_; }

 private:
  std::vector<Reading> readings_;
  std::size_t next_ = 0;
  int notice_[2] = {-1, -1};
  int acknowledged_ = 0;
};

constexpr int kIdleBits = TIOCM_CTS | TIOCM_CAR;  // 1-0 1-0: 0x20

TEST(SerialWaitTest, StandingLinesWaitForTheNoticeWithTheTerminal) {
  FakeWaiter waiter(WaitEnd::kReady);
  auto owned = std::make_unique<CountingModemLines>(std::vector<CountingModemLines::Reading>{
      {kIdleBits, {}}, {kIdleBits, {}}, {TIOCM_CAR, {1, 0, 0, 0}}});
  CountingModemLines& lines = *owned;
  SerialStatusPort port(std::move(owned), kDevice, waiter);
  EXPECT_EQ(port.ReadStatusPort(), 0x20);  // the first read never waits
  EXPECT_TRUE(waiter.calls().empty());
  EXPECT_EQ(port.ReadStatusPort(), 0xA0);  // stood, waited, then the seizure
  ASSERT_EQ(waiter.calls().size(), 1u);
  EXPECT_EQ(waiter.calls()[0].fds, std::vector<int>{lines.ChangeFd()});
  ASSERT_TRUE(waiter.calls()[0].deadline.has_value());
  EXPECT_LE(*waiter.calls()[0].deadline - waiter.calls()[0].at, kModemRecheckPeriod);
  EXPECT_EQ(lines.acknowledged(), 1);
  // A changed byte is given at once: no wait.
  EXPECT_EQ(port.ReadStatusPort(), 0xA0);
  EXPECT_EQ(waiter.calls().size(), 2u);
}

struct PulseCase {
  const char* name;
  int bits_after;                   // the lines when the read comes
  ModemCounts counts;               // the driver's counts then (from all 0)
  std::vector<std::uint8_t> bytes;  // what the reads give, from the one after 0x20
};

class SerialPulseTest : public testing::TestWithParam<PulseCase> {};

TEST_P(SerialPulseTest, CountsShowWhatCameAndWentWithinOneWakeUp) {
  FakeWaiter waiter(WaitEnd::kReady);
  SerialStatusPort port(
      std::make_unique<CountingModemLines>(std::vector<CountingModemLines::Reading>{
          {kIdleBits, {}}, {GetParam().bits_after, GetParam().counts}}),
      kDevice, waiter);
  EXPECT_EQ(port.ReadStatusPort(), 0x20);
  for (std::uint8_t expected : GetParam().bytes) EXPECT_EQ(port.ReadStatusPort(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SerialPulseTest,
    testing::Values(
        // A metering pulse on backward a (DCD low and back): the pulse, then idle again.
        PulseCase{"BackwardAPulse", kIdleBits, {0, 0, 2, 0}, {0x00, 0x20, 0x20}},
        // RI counted on its trailing edge only: one count, the level as before, still a pulse.
        PulseCase{"RingCountedOnce", kIdleBits, {0, 0, 0, 1}, {0x30, 0x20}},
        // A plain change: one byte, counted or not.
        PulseCase{"Change", TIOCM_CAR, {1, 0, 0, 0}, {0xA0, 0xA0}},
        // A change on one line and a pulse on another: both lines moved in the first byte.
        PulseCase{"ChangeAndPulse", TIOCM_CAR, {1, 0, 0, 2}, {0xB0, 0xA0}}),
    [](const testing::TestParamInfo<PulseCase>& case_info) { return std::string(case_info.param.name); });

TEST(SerialWaitTest, WithoutTheDriversNoticeTheLinesAreReadAtAPace) {
  FakeWaiter waiter(WaitEnd::kDeadline);
  SerialStatusPort port(
      std::make_unique<CountingModemLines>(
          std::vector<CountingModemLines::Reading>{{kIdleBits, {}}, {kIdleBits, {}}}, false),
      kDevice, waiter);
  EXPECT_EQ(port.ReadStatusPort(), 0x20);
  EXPECT_EQ(port.ReadStatusPort(), 0x20);
  ASSERT_EQ(waiter.calls().size(), 1u);
  EXPECT_TRUE(waiter.calls()[0].fds.empty());
  ASSERT_TRUE(waiter.calls()[0].deadline.has_value());
  EXPECT_LE(*waiter.calls()[0].deadline - waiter.calls()[0].at, kPacedReadPeriod);
}

}  // namespace
}  // namespace veltrano
