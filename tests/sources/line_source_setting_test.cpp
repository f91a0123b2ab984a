// SPDX-License-Identifier: GPL-3.0-or-later
// The settings of the line sources, a serial port's and four GPIO lines': parsed strictly, and
// told apart from the other sources by their exact prefixes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/process/settings_error.h"
#include "sources/open_port.h"
#include "sources/port_setting.h"
#include "sources/source_registry.h"

namespace veltrano {
namespace {

using testing::AllOf;
using testing::HasSubstr;

// The refusal text of a call, or "" when it did not refuse.
template <typename Call>
std::string Refusal(Call call) {
  // Only SettingsError is turned into text; another exception escapes and fails the test. A value
  // wrongly accepted gives "", in which the callers' HasSubstr checks find nothing, so they fail
  // too.
  try {
    call();
  } catch (const SettingsError& error) {
    return error.what();
  }
  return "";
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
  // The comparison is by position, so the descending row 3,2,1,0 would fail if the parser sorted
  // the offsets.
  EXPECT_EQ(setting.offsets, GetParam().offsets);
}

// The chip may be a bare name, a device path or a label. Offset 0 is valid, and 4000 shows that
// large offsets are accepted too.
INSTANTIATE_TEST_SUITE_P(
    NamePathOrLabel, GpioSettingTest,
    testing::Values(GoodSetting{"gpio:gpiochip0:17,27,22,23", "gpiochip0", {17, 27, 22, 23}},
                    GoodSetting{"gpio:/dev/gpiochip4:3,2,1,0", "/dev/gpiochip4", {3, 2, 1, 0}},
                    GoodSetting{
                        "gpio:pinctrl-rp1:0,100,7,4000", "pinctrl-rp1", {0, 100, 7, 4000}}));

struct BadSetting {
  std::string_view value;
  // A fragment of the message, not the whole of it; the test checks the quoted value and the
  // expected form separately.
  std::string_view fault;
};

class GpioBadSettingTest : public testing::TestWithParam<BadSetting> {};

TEST_P(GpioBadSettingTest, IsRefusedNamingSettingAndFault) {
  std::string refusal = Refusal([] { ParseGpioSetting(GetParam().value); });
  EXPECT_THAT(refusal, AllOf(HasSubstr("VELTRANO_PORT=" + std::string(GetParam().value) + ":"),
                             HasSubstr(GetParam().fault), HasSubstr("gpio:CHIP:FA,FB,BA,BB")));
}

// The rows also pin which fault is reported. Without the second colon there are no offsets at all,
// but "gpio:gpiochip0:" has an empty first one. A comma after the fourth offset is "more than
// four", not an empty number. The last row repeats 5 in the first and fourth places, so comparing
// neighbours alone would miss it.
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

// Only the exact prefixes name a line source.
TEST(LineSourceTest, OtherValuesAreNoLineSource) {
  // These values must parse without an exception, since nothing here catches one; they just must
  // not hold either line setting.
  for (const char* value : {"parport", "parport:/dev/parport0", "demo", "replay:x.trace"}) {
    const PortSetting setting = ParsePortSetting(value);
    EXPECT_FALSE(setting.holds<SerialSetting>()) << value;
    EXPECT_FALSE(setting.holds<GpioSetting>()) << value;
  }
  // Near misses: a missing colon, a capital letter, and a chip name without its "gpio:" prefix.
  for (const char* value : {"serialx", "Serial:/dev/ttyUSB0", "gpiochip0"}) {
    // Parsing and opening run inside one Refusal call, so the test accepts the refusal from either
    // step.
    EXPECT_THAT(Refusal([value] { OpenPort(ParsePortSetting(value), value); }),
                HasSubstr("unknown port"))
        << value;
  }
}

}  // namespace
}  // namespace veltrano
