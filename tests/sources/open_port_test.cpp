// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the source a port setting names: a replay keeps the time itself and gives its clock,
// every other source leaves the time of day to the real clock.
#include "sources/open_port.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "sources/trace_sources.h"

namespace veltrano {
namespace {

class OpenPortTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(path_) << "10:15:30.00 20\n10:15:33.50 A0\n"; }
  void TearDown() override { std::remove(path_.c_str()); }

  std::string path_ = "/tmp/veltrano-open-port-" + std::to_string(::getpid()) + ".trace";
};

TEST_F(OpenPortTest, AReplayGivesItsOwnClock) {
  OpenedPort opened = OpenPort(ReplaySetting{path_}, "replay:" + path_);
  ASSERT_NE(opened.port, nullptr);
  ASSERT_NE(opened.clock, nullptr);
  EXPECT_EQ(opened.clock, dynamic_cast<Clock*>(opened.port.get()));
  EXPECT_EQ(opened.port->ReadStatusPort(), 0x20);
  EXPECT_EQ(opened.port->ReadStatusPort(), 0xA0);
  const TimeOfDay time = opened.clock->ReadTimeOfDay();
  EXPECT_EQ(time.hours * 10000 + time.minutes * 100 + time.seconds, 101533);
  EXPECT_EQ(time.hundredths, 50);
}

TEST_F(OpenPortTest, OtherSourcesLeaveTheTimeToTheRealClock) {
  EXPECT_EQ(OpenPort(PlaySetting{path_}, "play:" + path_).clock, nullptr);
  EXPECT_EQ(OpenPort(DemoSetting{}, "demo").clock, nullptr);
}

}  // namespace
}  // namespace veltrano
