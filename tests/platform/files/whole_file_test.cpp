// SPDX-License-Identifier: GPL-3.0-or-later
// A small file read whole, on a real scratch folder: its bytes, nothing where there is no file,
// and a refusal naming the path for what is there but is no file to read.
#include "platform/files/whole_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/line_input.h"

namespace veltrano {
namespace {

class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("veltrano-whole-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string At(const std::string& name) const { return (folder_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(At(name), std::ios::binary) << bytes;
  }

  std::filesystem::path folder_;
};

TEST_F(WholeFileTest, GivesTheBytesOrNothingWhereThereIsNoFile) {
  Write("v.json", std::string("{\"name\": \"x\"}\n\0\xFF", 16));
  EXPECT_EQ(ReadWholeFile(At("v.json")), std::string("{\"name\": \"x\"}\n\0\xFF", 16));
  Write("empty.json", "");
  EXPECT_EQ(ReadWholeFile(At("empty.json")), std::string());
  EXPECT_EQ(ReadWholeFile(At("none.json")), std::nullopt);
  EXPECT_EQ(ReadWholeFile(At("none/v.json")), std::nullopt);
}

TEST_F(WholeFileTest, WhatIsNoFileToReadIsRefusedByItsPath) {
  std::filesystem::create_directories(folder_ / "folder.json");
  Write("large.json", std::string(kWholeFileLimit + 1, ' '));
  const std::pair<std::string, std::string> cases[] = {
      {At("folder.json"), At("folder.json") + ": not a regular file"},
      {At("large.json"), At("large.json") + ": larger than 1048576 bytes"},
      {"/dev/null", "/dev/null: not a regular file"},
  };
  for (const auto& [path, said] : cases) {
    try {
      ReadWholeFile(path);
      ADD_FAILURE() << path << " read";
    } catch (const LineInputError& error) {
      EXPECT_EQ(error.what(), said);
    }
  }
}

}  // namespace
}  // namespace veltrano
