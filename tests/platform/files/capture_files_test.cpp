// SPDX-License-Identifier: GPL-3.0-or-later
// The files of the capture programs on a real directory: lines of a file as read(2) gives them,
// following a file that grows until SIGTERM asks to stop, and an output file that appears only
// when it is complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/linux_line_input.h"
#include "platform/files/linux_output_file.h"

namespace veltrano {
namespace {

namespace fs = std::filesystem;

class CaptureFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("veltrano-files-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  static std::vector<std::string> AllLines(TextLineReader& reader) {
    std::vector<std::string> lines;
    while (const auto line = reader.NextLine()) lines.emplace_back(*line);
    return lines;
  }
  fs::path dir_;
};

TEST_F(CaptureFilesTest, LinesKeepTheirCarriageReturnAndTheLastNeedsNoLineFeed) {
  std::string long_line(200'000, 'x');  // longer than one read
  const std::string path = Write("in.txt", "one\r\n\ntwo\n" + long_line + "\nlast");
  LinuxLineInput input;
  const auto reader = input.Open(path, false);
  EXPECT_EQ(AllLines(*reader), (std::vector<std::string>{"one\r", "", "two", long_line, "last"}));
  EXPECT_FALSE(reader->NextLine());
}

TEST_F(CaptureFilesTest, MissingFileAndFolderAreRefused) {
  LinuxLineInput input;
  EXPECT_THROW(input.Open((dir_ / "none").string(), false), LineInputError);
  EXPECT_THROW(input.Open(dir_.string(), false), LineInputError);
}

// A name from outside reaches standard error quoted: an escape sequence in it cannot drive the
// terminal.
TEST_F(CaptureFilesTest, RefusalsQuoteTheName) {
  LinuxLineInput input;
  for (const std::string& name : {(dir_ / "a\x1B[2Jb").string(), dir_.string() + "\x1B"}) {
    if (name.back() == '\x1B') fs::create_directories(name);
    try {
      input.Open(name, false);
      ADD_FAILURE() << "opened";
    } catch (const LineInputError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.find('\x1B'), std::string::npos) << message;
      EXPECT_NE(message.find("\\x1B"), std::string::npos) << message;
    }
  }
}

TEST_F(CaptureFilesTest, FollowingWaitsForMoreUntilAskedToStop) {
  const std::string path = Write("rec.txt", "a\nb\n");
  LinuxLineInput input;
  const auto reader = input.Open(path, true);
  int waits = 0;
  reader->set_wait_hook([&] {
    ++waits;
    if (waits == 1) {
      std::ofstream(path, std::ios::app) << "c\npart";  // a line still being written
    } else {
      std::raise(SIGTERM);  // only asks the reader to stop
    }
  });
  EXPECT_EQ(AllLines(*reader), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(waits, 2);
}

TEST_F(CaptureFilesTest, OutputFileAppearsOnlyWhenCommitted) {
  const std::string path = (dir_ / "out.jsonl").string();
  LinuxOutputOpener opener;
  {
    const auto out = opener.Open(path);
    out->Write("half");
    EXPECT_FALSE(out->colour());
  }
  EXPECT_TRUE(fs::is_empty(dir_));  // not committed: nothing left, no temporary either
  {
    const auto out = opener.Open(path);
    out->Write("whole\n");
    out->Commit();
  }
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "whole\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  EXPECT_THROW(opener.Open((dir_ / "no" / "out").string()), OutputError);
  EXPECT_THROW(opener.Open(dir_.string()), OutputError);
}

TEST_F(CaptureFilesTest, OutputToAPipeOrDeviceIsWrittenThereAndLeavesItAsItWas) {
  // Renamed over, a FIFO (or /dev/null) would become a plain file holding the output.
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    const auto out = LinuxOutputOpener().Open(fifo);
    out->Write("through\n");
    out->Commit();
  }
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 8);
  EXPECT_STREQ(got, "through\n");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace veltrano
