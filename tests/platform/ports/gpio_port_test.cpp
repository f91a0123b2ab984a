// The gpio source: the setting is parsed strictly, the four line values become the port's byte,
// a chip that goes away ends the run with DeviceLost, and a chip that cannot serve is refused at
// start. On a machine with the gpio-sim module, the whole path runs against a simulated chip.
#include "platform/ports/gpio_port.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "doubles/fake_line_reader.h"
#include "platform/ports/open_port.h"
#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

using testing::AllOf;
using testing::HasSubstr;

// The refusal text of a call, or "" when it did not refuse.
template <typename Call>
std::string Refusal(Call call) {
  try {
    call();
  } catch (const SettingsError& error) {
    return error.what();
  }
  return "";
}

// The source of a gpio value, parsed and opened.
std::unique_ptr<StatusPort> OpenLineSource(const std::string& value) {
  return OpenPort(ParsePortSetting(value), value).port;
}

struct GoodSetting {
  std::string_view value;
  std::string_view chip;
  std::array<unsigned, kSignallingLineCount> offsets;
};

class GpioSettingTest : public testing::TestWithParam<GoodSetting> {};

TEST_P(GpioSettingTest, ChipAndOffsetsInOrder) {
  GpioSetting setting = ParseGpioSetting(GetParam().value);
  EXPECT_EQ(setting.chip, GetParam().chip);
  EXPECT_EQ(setting.offsets, GetParam().offsets);
}

INSTANTIATE_TEST_SUITE_P(
    NamePathOrLabel, GpioSettingTest,
    testing::Values(GoodSetting{"gpio:gpiochip0:17,27,22,23", "gpiochip0", {17, 27, 22, 23}},
                    GoodSetting{"gpio:/dev/gpiochip4:3,2,1,0", "/dev/gpiochip4", {3, 2, 1, 0}},
                    GoodSetting{
                        "gpio:pinctrl-rp1:0,100,7,4000", "pinctrl-rp1", {0, 100, 7, 4000}}));

struct BadSetting {
  std::string_view value;
  std::string_view fault;
};

class GpioBadSettingTest : public testing::TestWithParam<BadSetting> {};

TEST_P(GpioBadSettingTest, IsRefusedNamingSettingAndFault) {
  std::string refusal = Refusal([] { ParseGpioSetting(GetParam().value); });
  EXPECT_THAT(refusal, AllOf(HasSubstr("VELTRANO_PORT=" + std::string(GetParam().value) + ":"),
                             HasSubstr(GetParam().fault), HasSubstr("gpio:CHIP:FA,FB,BA,BB")));
}

INSTANTIATE_TEST_SUITE_P(
    Strictly, GpioBadSettingTest,
    testing::Values(BadSetting{"gpio:", "no line offsets"},
                    BadSetting{"gpio:gpiochip0", "no line offsets"},
                    BadSetting{"gpio::1,2,3,4", "no chip"},
                    BadSetting{"gpio:gpiochip0:", "\"\" is not a whole number"},
                    BadSetting{"gpio:gpiochip0:1,2,3", "fewer than four"},
                    BadSetting{"gpio:gpiochip0:1,2,3,4,5", "more than four"},
                    BadSetting{"gpio:gpiochip0:1,2,3,4,", "more than four"},
                    BadSetting{"gpio:gpiochip0:1,2,,4", "\"\" is not a whole number"},
                    BadSetting{"gpio:gpiochip0:1,2,3,-4", "\"-4\" is not"},
                    BadSetting{"gpio:gpiochip0:1,2,3,+4", "\"+4\" is not"},
                    BadSetting{"gpio:gpiochip0:1,2,3, 4", "\" 4\" is not"},
                    BadSetting{"gpio:gpiochip0:1,2,3,4x", "\"4x\" is not"},
                    BadSetting{"gpio:gpiochip0:1,2,3,0x4", "\"0x4\" is not"},
                    BadSetting{"gpio:gpiochip0:1,2,3,99999999999", "\"99999999999\" is not"},
                    BadSetting{"gpio:gpiochip0:5,2,3,5", "line offset 5 is named twice"}));

constexpr char kChip[] = "gpiochip7";

GpioStatusPort PortOf(std::vector<LineValues> readings) {
  return GpioStatusPort(std::make_unique<FakeLineReader>(std::move(readings)), kChip);
}

LineValues Levels(int fa, int fb, int ba, int bb) { return {{fa, fb, ba, bb}, 0}; }

TEST(GpioStatusPortTest, EachLineInItsPlaceAndForwardAInverted) {
  GpioStatusPort port = PortOf({Levels(0, 0, 0, 0),
                                Levels(1, 0, 0, 0),
                                Levels(0, 1, 0, 0),
                                Levels(0, 0, 1, 0),
                                Levels(0, 0, 0, 1),
                                Levels(1, 0, 1, 0),
                                {{}, EINTR},
                                Levels(1, 1, 1, 1)});
  for (std::uint8_t expected : {0x80, 0x00, 0xC0, 0xA0, 0x90, 0x20, 0x70}) {
    EXPECT_EQ(port.ReadStatusPort(), expected);
  }
}

TEST(GpioStatusPortTest, ReadFailureIsDeviceLostNamingTheChip) {
  for (int error : {ENODEV, EIO}) {
    GpioStatusPort port = PortOf({Levels(1, 0, 1, 0), {{}, error}});
    EXPECT_EQ(port.ReadStatusPort(), 0x20);
    try {
      port.ReadStatusPort();
      ADD_FAILURE() << "no DeviceLost for errno " << error;
    } catch (const DeviceLost& lost) {
      EXPECT_THAT(lost.what(), HasSubstr(kChip));
    }
  }
}

TEST(GpioOpenTest, MissingOrWrongChipIsRefusedNamingChipAndSetting) {
  EXPECT_THAT(Refusal([] { OpenLineSource("gpio:veltrano-no-such-chip:0,1,2,3"); }),
              AllOf(HasSubstr("cannot open veltrano-no-such-chip"),
                    HasSubstr("VELTRANO_PORT=gpio:veltrano-no-such-chip:0,1,2,3"),
                    HasSubstr("gpiodetect")));
  EXPECT_THAT(Refusal([] { OpenLineSource("gpio:/dev/veltrano-no-such-chip:0,1,2,3"); }),
              HasSubstr("cannot open /dev/veltrano-no-such-chip"));
  EXPECT_THAT(Refusal([] { OpenLineSource("gpio:/dev/null:0,1,2,3"); }),
              AllOf(HasSubstr("cannot open /dev/null"), HasSubstr("not a GPIO chip")));
}

// A simulated chip of four lines made through the gpio-sim module's configfs, removed again at
// the end. Each line reads as the pull it is given.
class SimulatedChip {
 public:
  static constexpr const char* kRoot = "/sys/kernel/config/gpio-sim";

  SimulatedChip() : dir_(std::string(kRoot) + "/veltrano-" + std::to_string(getpid())) {
    std::error_code error;
    if (!std::filesystem::create_directory(dir_, error)) return;
    if (!std::filesystem::create_directory(dir_ / "bank0", error)) return;
    if (!Write(dir_ / "bank0" / "num_lines", "4") || !Write(dir_ / "live", "1")) return;
    chip_ = Read(dir_ / "bank0" / "chip_name");
    lines_ = std::filesystem::path("/sys/devices/platform") / Read(dir_ / "dev_name") / chip_;
  }
  ~SimulatedChip() {
    std::error_code error;
    if (!std::filesystem::exists(dir_, error)) return;
    Write(dir_ / "live", "0");
    std::filesystem::remove(dir_ / "bank0", error);
    std::filesystem::remove(dir_, error);
  }

  // The chip's name (gpiochipN), or "" when the simulator could not make it.
  const std::string& chip() const { return chip_; }

  bool SetLine(int offset, bool high) {
    return Write(lines_ / ("sim_gpio" + std::to_string(offset)) / "pull",
                 high ? "pull-up" : "pull-down");
  }

 private:
  static bool Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.close();
    return !out.fail();
  }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
  }

  std::filesystem::path dir_;
  std::string chip_;
  std::filesystem::path lines_;
};

TEST(GpioSimulatedChipTest, WholePathFromSettingToByte) {
  std::error_code error;
  if (geteuid() != 0 || !std::filesystem::is_directory(SimulatedChip::kRoot, error)) {
    GTEST_SKIP() << "needs root and the gpio-sim module (modprobe gpio-sim, configfs mounted)";
  }
  SimulatedChip sim;
  if (sim.chip().empty()) GTEST_SKIP() << "gpio-sim could not make a chip";

  // Forward a, forward b, backward a, backward b on lines 2, 0, 3, 1.
  std::string value = "gpio:" + sim.chip() + ":2,0,3,1";
  std::unique_ptr<StatusPort> port = OpenLineSource(value);
  ASSERT_NE(port, nullptr);

  // The request holds the lines: a second one for the same lines is refused as busy.
  EXPECT_THAT(Refusal([&] { OpenLineSource(value); }), HasSubstr("held by another program"));

  // Set after the request, whose pull-downs would otherwise override the simulated levels.
  struct Step {
    bool line0, line1, line2, line3;
    std::uint8_t byte;
  };
  for (Step step : {Step{false, false, false, false, 0x80}, Step{false, false, true, true, 0x20},
                    Step{false, false, false, true, 0xA0}, Step{true, true, false, true, 0xF0}}) {
    ASSERT_TRUE(sim.SetLine(0, step.line0) && sim.SetLine(1, step.line1) &&
                sim.SetLine(2, step.line2) && sim.SetLine(3, step.line3));
    EXPECT_EQ(port->ReadStatusPort(), step.byte);
  }

  EXPECT_THAT(Refusal([&] { OpenLineSource("gpio:" + sim.chip() + ":0,1,2,4"); }),
              HasSubstr("line offset 4 is beyond the 4 lines"));
}

}  // namespace
}  // namespace veltrano
