// SPDX-License-Identifier: GPL-3.0-or-later
// System calls that fail as Linux lets them: interrupted by a signal (EINTR), a terminal with
// nothing to read (EAGAIN), a terminal that refuses raw mode. strace injects the error into the
// real program's call (a case skips itself where strace is missing or may not trace).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kStrace[] = "/usr/bin/strace";
const char kTrace[] = "10:00:00.00 20\n";

bool StraceWorks() {
  static const bool works = [] {
    if (access(kStrace, X_OK) != 0) return false;
    const std::string probe = std::string(kStrace) + " -qqq -o /dev/null /bin/true 2>/dev/null";
    return std::system(probe.c_str()) == 0;
  }();
  return works;
}

#define SKIP_WITHOUT_STRACE()                                                      \
  do {                                                                             \
    if (!StraceWorks()) GTEST_SKIP() << "strace is missing or may not trace here"; \
  } while (false)

// strace with its own reports silenced, writing its trace to `log` (or nowhere).
std::vector<std::string> Strace(std::vector<std::string> arguments,
                                const std::string& log = "/dev/null") {
  std::vector<std::string> command = {kStrace, "-f", "-qqq", "-o", log};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// The monitor under strace. The leak check of a sanitizer build cannot work under ptrace.
void RunUnder(RunOptions& options, std::vector<std::string> wrapper) {
  options.wrapper = std::move(wrapper);
  options.environment["ASAN_OPTIONS"] = "detect_leaks=0";
}

class SystemCallsE2eTest : public RunTest {
 protected:
  // A whole run that must end as if nothing had happened: records, closing line, log file.
  void ExpectWholeRun(const std::vector<std::string>& wrapper) {
    Start(kTrace, [&](RunOptions& options) { RunUnder(options, wrapper); });
    program().Type("run1\r1\r");
    const std::string record = "10:00:00    0.00000" + std::string(text::kSys1Code2);
    ASSERT_TRUE(program().WaitForRow(12, record)) << program().Screen();
    program().Type("x");
    ASSERT_EQ(program().WaitExit(), 0);
    EXPECT_EQ(program().Row(13), text::kClosingLine) << program().Screen();
    std::vector<std::string> lines = text::Headings(1);
    lines.push_back(record);
    EXPECT_EQ(Log(), LogBytes(lines));
    EXPECT_TRUE(SameModes(program().termios_before(), program().TermiosNow()))
        << "after: " << DescribeModes(program().TermiosNow());
  }
};

// Every call on the way to the log file (the folders, their listings, the create, the open, the
// check at Close) and the fsync of the close, interrupted once: each is made again.
struct InterruptCase {
  const char* name;
  const char* injection;
  bool on_drive_c;  // only the calls on drive C and DECODE count
};
void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class InterruptedCallTest : public SystemCallsE2eTest,
                            public testing::WithParamInterface<InterruptCase> {};

TEST_P(InterruptedCallTest, IsMadeAgain) {
  SKIP_WITHOUT_STRACE();
  const InterruptCase& c = GetParam();
  std::vector<std::string> arguments = {"-e", std::string("inject=") + c.injection};
  if (c.on_drive_c) {
    arguments.insert(arguments.end(),
                     {"-P", drive_.drive_c().string(), "-P", drive_.decode().string()});
  }
  ExpectWholeRun(Strace(arguments));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InterruptedCallTest,
    testing::Values(InterruptCase{"Fsync", "fsync:error=EINTR:when=1", false},
                    InterruptCase{"FsyncOfTheFolder", "fsync:error=EINTR:when=2", false},
                    InterruptCase{"OpenOfDriveC", "openat:error=EINTR:when=1", true},
                    InterruptCase{"OpenOfDecode", "openat:error=EINTR:when=3", true},
                    InterruptCase{"ListingOfDecode", "getdents64:error=EINTR:when=3", true},
                    InterruptCase{"Create", "openat:error=EINTR:when=9", true},
                    InterruptCase{"OpenOfTheFile", "openat:error=EINTR:when=14", true},
                    InterruptCase{"CheckAtClose", "openat:error=EINTR:when=15", true}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A terminal read that finds nothing (EAGAIN: another program sharing the terminal made it
// non-blocking) is no lost terminal: the keyboard waits and reads again.
TEST_F(SystemCallsE2eTest, TerminalReadWithNothingToReadWaitsAgain) {
  SKIP_WITHOUT_STRACE();
  ExpectWholeRun(Strace({"-P", std::string(kTerminalPath), "-e", "trace=read", "-e",
                         "inject=read:error=EAGAIN:when=1..2"}));
}

// The terminal calls of one whole run, in order: "ioctl(0, TCSETSW" and the like.
std::vector<std::string> TerminalControlCalls(const fs::path& log) {
  std::vector<std::string> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find("ioctl(");
    if (at != std::string::npos) calls.push_back(line.substr(at));
  }
  return calls;
}

// The position (from 1) among the terminal's ioctl calls of the first one with this request.
int CallNumber(const std::vector<std::string>& calls, std::string_view request) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].find(request) != std::string::npos) return static_cast<int>(i + 1);
  }
  return 0;
}

class TerminalModesTest : public SystemCallsE2eTest {
 protected:
  // The ioctl calls on the terminal of one whole run, found by tracing it first.
  std::vector<std::string> TraceTerminalCalls() {
    const fs::path log = drive_.base() / "ioctl.log";
    RunOptions options = OptionsFor(drive_, drive_.ReplayTrace(kTrace));
    RunUnder(options, Strace({"-P", std::string(kTerminalPath), "-e", "trace=ioctl"}, log));
    {
      Program traced(options);
      EXPECT_TRUE(traced.WaitForRawMode());
      traced.Type("trace\r1\rx");
      EXPECT_EQ(traced.WaitExit(), 0);
    }
    return TerminalControlCalls(log);
  }
};

// Raw mode refused (tcsetattr fails): one line on standard error, exit status 2, and the
// screen never touched.
TEST_F(TerminalModesTest, RawModeThatCannotBeSetRefusesTheStart) {
  SKIP_WITHOUT_STRACE();
  const int set = CallNumber(TraceTerminalCalls(), "TCSETSW");
  ASSERT_GT(set, 0);
  const std::vector<std::string> before = drive_.DriveContents();
  const fs::path errors = drive_.base() / "stderr.txt";
  RunOptions options = OptionsFor(drive_, drive_.ReplayTrace(kTrace));
  RunUnder(options, Strace({"-P", std::string(kTerminalPath), "-e",
                            "inject=ioctl:error=EIO:when=" + std::to_string(set)}));
  options.stderr_file = errors;
  program_ = std::make_unique<Program>(options);
  ASSERT_EQ(program().WaitExit(), 2) << program().Screen();
  const std::string message = ReadBytes(errors).value_or("");
  EXPECT_TRUE(
      message.starts_with("veltrano: the terminal on standard input cannot be put in raw "
                          "mode (Input/output error)"))
      << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  for (int row = 1; row <= kRows; ++row) EXPECT_EQ(program().Row(row), "") << row;
  EXPECT_TRUE(SameModes(program().termios_before(), program().TermiosNow()));
  EXPECT_EQ(drive_.DriveContents(), before);
}

// The restore at the ending interrupted (its flush waits for the output): made again, so the
// shell gets its line mode back.
TEST_F(TerminalModesTest, InterruptedRestoreAtTheEndingIsMadeAgain) {
  SKIP_WITHOUT_STRACE();
  const int restore = CallNumber(TraceTerminalCalls(), "TCSETSF");
  ASSERT_GT(restore, 0);
  ExpectWholeRun(Strace({"-P", std::string(kTerminalPath), "-e",
                         "inject=ioctl:error=EINTR:when=" + std::to_string(restore)}));
}

}  // namespace
}  // namespace veltrano::e2e
