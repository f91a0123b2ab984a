// SPDX-License-Identifier: GPL-3.0-or-later
// The trace file on the host: read whole, in blocks, and refused when it is no regular file, too
// large or unreadable.
#include "sources/trace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace veltrano {
namespace {

constexpr std::int64_t kDay20261223 = 20'810;  // days from 1970-01-01 to 2026-12-23

TEST(TraceFileTest, ReadsAFileAndNamesOneThatCannotBeRead) {
  char path[] = "/tmp/veltrano-trace-XXXXXX";
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "10:15:30.00 20\n10:15:33.50 A0\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  EXPECT_EQ(LoadTraceFile(path).size(), 2u);
  ::unlink(path);

  for (const std::string& missing : {std::string(path), std::string("/tmp")}) {
    try {
      LoadTraceFile(missing);
      ADD_FAILURE() << missing << " accepted";
    } catch (const TraceError& error) {
      EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
  }
}

// Only a regular file within the limit is a trace; nothing else is opened or read.
TEST(TraceFileTest, RefusesWhatIsNotARegularFileAndWhatIsTooLarge) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("veltrano-trace-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = (dir / "large.trace").string();
  const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, kTraceFileLimit + 1), 0);  // sparse: costs no disk
  ::close(fd);
  struct Case {
    std::string path;
    const char* expected;
  };
  const Case kCases[] = {
      {"/dev/zero", "a character device, not a regular file"},
      {"/dev/null", "a character device, not a regular file"},
      {fifo, "a FIFO, not a regular file"},  // with no writer: would hang in a blocking open
      {dir.string(), "a directory, not a regular file"},
      {large, "larger than 536870912 bytes, the limit of a trace"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    try {
      LoadTraceFile(c.path);
      ADD_FAILURE() << "accepted";
    } catch (const TraceError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind("cannot read the trace " + c.path + ": " + c.expected, 0), 0u)
          << message;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(TraceFileTest, ALineLongerThanTheLimitIsMalformed) {
  char path[] = "/tmp/veltrano-trace-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "10:00:00.00 20\n# " + std::string(kTraceLineLimit, 'c');
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  try {
    LoadTraceFile(path);
    ADD_FAILURE() << "accepted";
  } catch (const TraceError& error) {
    EXPECT_EQ(std::string(error.what())
                  .rfind(std::string("trace ") + path + " line 2: longer than 65536 bytes", 0),
              0u)
        << error.what();
  }
  ::unlink(path);
}

// A last line without its line end that does not read was torn by a failed write or a power cut:
// the events before it stand, and the loader tells it in a warning. A trace that holds nothing
// but such a line is still refused.
TEST(TraceFileTest, ATornLastLineIsLeftOutWithAWarning) {
  char path[] = "/tmp/veltrano-torn-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "# date 2026-12-23\n10:00:00.000000 20\n10:00:01.000000 A0\n10:00:02.1";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  std::string warning;
  EXPECT_EQ(LoadTraceFile(path, kPortSettingName, &warning).size(), 2u);
  EXPECT_NE(warning.find("line 4: no value after the time"), std::string::npos) << warning;
  EXPECT_NE(warning.find("cut short"), std::string::npos) << warning;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "10:00:02.1";
  EXPECT_THROW(LoadTraceFile(path, kPortSettingName, &warning), TraceError);
  ::unlink(path);
}

TEST(TraceFileTest, ReadsLinesAcrossItsReadBlocks) {
  // Lines of every length around the file's read blocks (1 MiB), a long comment among them.
  std::string text = "\xEF\xBB\xBF# date 2026-12-23\n";
  std::vector<Observation> expected;
  std::int64_t us = 0;
  for (int i = 0; text.size() < (std::size_t{3} << 20); ++i) {
    if (i == 1000) text += "# " + std::string(kTraceLineLimit - 2, 'c') + "\n";
    us += 1 + i % 1000;
    text += FormatTraceEvent(us, static_cast<std::uint8_t>(i));
    if (i % 3 == 0) text += "\r\n";
    expected.push_back(
        ObservationOfStatus(kDay20261223 * kMicrosecondsPerDay + us, static_cast<std::uint8_t>(i)));
  }
  text.pop_back();  // no line end at the end
  char path[] = "/tmp/veltrano-trace-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  const std::vector<Observation> events = LoadTraceFile(path);
  ::unlink(path);
  EXPECT_EQ(events, expected);
  EXPECT_EQ(events, ParseTrace(text, path));
  EXPECT_LE(events.capacity(), events.size() + 2);  // reserved from the file, not grown
}
}  // namespace
}  // namespace veltrano
