// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/keyed_port_setting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

constexpr std::array<std::string_view, 2> kKeys = {"channel", "start"};
// The count of 2 makes both paths required: the cases below refuse a single path as well as a
// third. The last string is the text each refusal must end with; it mentions only channel,
// although kKeys admits start too.
constexpr KeyedPortForm kTwoFiles{"e1raw:", 2, kKeys, "e1raw:FORWARD,BACKWARD[,channel=N]"};

TEST(KeyedPortSettingTest, PathsThenOptionsInOrder) {
  const KeyedPortSetting setting = ParseKeyedPortSetting(
      "e1raw:/a/f.raw,b.raw,channel=7,start=2026-01-02T03:04:05", kTwoFiles, "VELTRANO_PORT");
  EXPECT_THAT(setting.paths, testing::ElementsAre("/a/f.raw", "b.raw"));
  EXPECT_EQ(setting.Option("channel"), "7");
  EXPECT_EQ(setting.Option("start"), "2026-01-02T03:04:05");
  // A key that was not given yields nullopt instead of an exception, even one outside kKeys such
  // as this.
  EXPECT_EQ(setting.Option("fwd"), std::nullopt);
  EXPECT_EQ(ParseKeyedPortSetting("e1raw:f,b", kTwoFiles, "X").options.size(), 0u);
}

TEST(KeyedPortSettingTest, EachFaultIsOneLineNamingTheSettingAndTheForm) {
  struct Case {
    std::string_view value;
    std::string_view fault;
  };
  // A field without "=" is judged by its position: "c" straight after two paths counts as a third
  // path, while "x" after channel=1 is a malformed option.
  const Case cases[] = {
      {"e1raw:", "a path is missing"},
      {"e1raw:f", "a path is missing"},
      {"e1raw:f,channel=1", "a path is missing"},
      {"e1raw:f,b,c", "\"c\" is one path too many"},
      {"e1raw:f,b,", "an empty field"},
      {"e1raw:f,b,speed=3", "unknown option \"speed\""},
      {"e1raw:f,b,channel=", "option channel has no value"},
      {"e1raw:f,b,channel=1,channel=2", "option channel is given twice"},
      {"e1raw:f,b,channel=1,x", "\"x\" is not KEY=VALUE"},
      {"satop:f", "not a e1raw: setting"},
  };
  for (const Case& c : cases) {
    try {
      ParseKeyedPortSetting(c.value, kTwoFiles, "VELTRANO_PORT");
      // Reached only when the parse did not throw; the failure is not fatal, so the remaining rows
      // still run.
      ADD_FAILURE() << c.value << " was taken";
    } catch (const SettingsError& error) {
      const std::string text = error.what();
      EXPECT_THAT(text, testing::HasSubstr(std::string(c.fault))) << c.value;
      EXPECT_THAT(text, testing::StartsWith("VELTRANO_PORT="));
      EXPECT_THAT(text, testing::EndsWith("; expected e1raw:FORWARD,BACKWARD[,channel=N]"));
      EXPECT_EQ(text.find('\n'), std::string::npos);
    }
  }
}

TEST(KeyedPortSettingTest, NumbersAreWholeAndInRange) {
  EXPECT_EQ(KeyedPortNumber("30", 1, 30), 30);
  EXPECT_EQ(KeyedPortNumber("0", 1, 30), std::nullopt);
  EXPECT_EQ(KeyedPortNumber("31", 1, 30), std::nullopt);
  // Trailing characters refuse the whole text; the leading 1 is not taken as the number.
  EXPECT_EQ(KeyedPortNumber("1x", 1, 30), std::nullopt);
  EXPECT_EQ(KeyedPortNumber("", 1, 30), std::nullopt);
  // A minus sign is accepted when the range reaches below zero.
  EXPECT_EQ(KeyedPortNumber("-1", -5, 5), -1);
}

}  // namespace
}  // namespace veltrano
