// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace veltrano {
namespace {

// Gives each test a new directory of its own, so that the drive C setting can name one that exists
// and a test of the port value fails or passes on the port alone.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to the literal, because mkdtemp writes the name it chose over the
    // X characters.
    char pattern[] = "/tmp/veltrano-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // Removes links themselves without following them, which matters for the test that makes one.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Returns the error text, or "(accepted)" when nothing was thrown, so that a wrongly accepted
  // value shows up as a plain mismatch of strings.
  std::string Message(const char* drive_c, const char* port) {
    try {
      ParsePlatformSettings(drive_c, port);
    } catch (const SettingsError& error) {
      return error.what();
    }
    return "(accepted)";
  }

  std::string dir_;
};

TEST_F(SettingsTest, ReadsEveryPortValue) {
  struct Case {
    const char* value;
    PortSetting port;
  };
  const Case kCases[] = {
      {nullptr, ParallelPortSetting{}},
      {"", ParallelPortSetting{}},
      {"parport", ParallelPortSetting{}},
      {"parport:/dev/parport1", ParallelPortSetting{"/dev/parport1"}},
      {"replay:run.trc", ReplaySetting{"run.trc"}},
      {"play:/tmp/a b.trc", PlaySetting{"/tmp/a b.trc"}},
      {"demo", DemoSetting{}},
      {"serial:/dev/ttyUSB0", SerialSetting{"/dev/ttyUSB0"}},
      {"gpio:gpiochip0:1,2,3,4", GpioSetting{"gpiochip0", {1, 2, 3, 4}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    PlatformSettings settings = ParsePlatformSettings(dir_.c_str(), c.value);
    EXPECT_EQ(settings.port, c.port);
    // An unset or empty value is reported as "parport", the port it stands for; other values come
    // back as written. The null test must come before the dereference.
    EXPECT_EQ(settings.port_value, c.value && *c.value ? c.value : "parport");
  }
}

TEST_F(SettingsTest, ABadPortValueNamesTheSettingAndTheChoices) {
  struct Case {
    const char* value;
    const char* expected;
  };
  const Case kCases[] = {
      {"lpt1",
       "VELTRANO_PORT=lpt1: unknown port; use parport, parport:/dev/parportN, "
       "replay:FILE, play:FILE, demo"},
      {"Demo", "VELTRANO_PORT=Demo: unknown port"},
      {"parport:", "VELTRANO_PORT=parport:: no DEVICE named; write parport:DEVICE"},
      {"replay:", "VELTRANO_PORT=replay:: no FILE named; write replay:FILE"},
      {"play:", "VELTRANO_PORT=play:: no FILE named; write play:FILE"},
  };
  for (const Case& c : kCases) {
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // and a case may give just the beginning of its message.
    EXPECT_EQ(Message(dir_.c_str(), c.value).rfind(c.expected, 0), 0u)
        << Message(dir_.c_str(), c.value);
  }
}

TEST_F(SettingsTest, DriveCMustBeAnExistingDirectory) {
  const std::string missing = dir_ + "/none";
  EXPECT_EQ(Message(missing.c_str(), "demo"),
            "VELTRANO_DRIVE_C=" + missing +
                ": no such directory; create it or set VELTRANO_DRIVE_C to the directory that "
                "stands for drive C: (with its DECODE folder)");
  const std::string file = dir_ + "/file";
  // The temporary stream closes at the end of this statement, so the file is there before the
  // setting is parsed.
  std::ofstream(file) << "x";
  EXPECT_EQ(
      Message(file.c_str(), "demo").rfind("VELTRANO_DRIVE_C=" + file + ": not a directory", 0), 0u);
}

TEST_F(SettingsTest, DriveCDefaultsToTheCurrentDirectoryAndIsMadeAbsolute) {
  // The current directory belongs to the whole process. It is put back at the end, before TearDown
  // removes the directory the test moved into.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::create_directory(dir_ + "/C");
  std::filesystem::current_path(dir_);
  // Compared with current_path and not with dir_, since the host may report the directory under
  // another name if a link leads to it.
  EXPECT_EQ(ParsePlatformSettings(nullptr, "demo").drive_c, std::filesystem::current_path());
  EXPECT_EQ(ParsePlatformSettings("", "demo").drive_c, std::filesystem::current_path());
  EXPECT_EQ(ParsePlatformSettings("C", "demo").drive_c,
            (std::filesystem::current_path() / "C").string());
  std::filesystem::current_path(before);
}

// A ".." after a link leads where the host takes it: to the parent of the link's target.
TEST_F(SettingsTest, DriveCIsTheDirectoryThatWasChecked) {
  std::filesystem::create_directories(dir_ + "/a/b");
  std::filesystem::create_directory_symlink(dir_ + "/a/b", dir_ + "/link");
  // Dropping "link/.." as text would give dir_, while the host follows the link to a/b and goes up
  // to a. The check compares the directories themselves, not their spelling.
  const std::string value = dir_ + "/link/..";
  EXPECT_TRUE(std::filesystem::equivalent(ParsePlatformSettings(value.c_str(), "demo").drive_c,
                                          dir_ + "/a"));
}

}  // namespace
}  // namespace veltrano
