// SPDX-License-Identifier: GPL-3.0-or-later
// The process signals of a run: a request to end only sets the flags and wakes the keyboard, a
// closed standard output never kills the run, a crash still leaves the terminal in its modes, and
// everything is as before once the handlers are put back.
#include "platform/process/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/process/attention.h"
#include "platform/terminal/terminal.h"

namespace veltrano {
namespace {

void ClearAttention() {
  DrainAttentionWakeup();
  g_termination_requested = 0;
  g_keyboard_attention = 0;
}

bool WakeupWaiting() {
  pollfd wakeup{AttentionWakeupFd(), POLLIN, 0};
  return ::poll(&wakeup, 1, 0) == 1 && (wakeup.revents & POLLIN) != 0;
}

// The run's handlers for the length of one test.
class SignalHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    InitAttention();
    ASSERT_GE(AttentionWakeupFd(), 0);
    ClearAttention();
    InstallSignalHandlers(kTerminalSignalActions);
  }
  void TearDown() override {
    RestoreSignalHandlers();
    ClearAttention();
  }
};

class EndingSignal : public SignalHandlers, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, AsksTheRunToEndAndWakesTheKeyboard) {
  ASSERT_FALSE(WakeupWaiting());
  ASSERT_EQ(::raise(GetParam()), 0);
  // Still here: the signal did not end the process, it only asked.
  EXPECT_EQ(g_termination_requested, 1);
  EXPECT_EQ(g_keyboard_attention, 1);
  EXPECT_TRUE(WakeupWaiting());
}

INSTANTIATE_TEST_SUITE_P(FromOutside, EndingSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& test_info) {
                           return std::string(sigabbrev_np(test_info.param));
                         });

// A blocking call that a request to end interrupts resumes instead of failing with EINTR: a
// write of the run must never fail just because the request arrived while it waited.
TEST_F(SignalHandlers, InterruptedCallsResume) {
  int data[2];
  ASSERT_EQ(::pipe(data), 0);
  const pid_t parent = ::getpid();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(data[0]);
    // Wait (boundedly) until the parent sleeps in its read, then interrupt it and only then give
    // it something to read.
    const std::string stat = "/proc/" + std::to_string(parent) + "/stat";
    for (int tries = 0; tries < 2000; ++tries) {
      std::ifstream in(stat);
      std::string line;
      std::getline(in, line);
      std::size_t close = line.rfind(')');
      if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S') break;
      ::usleep(1000);
    }
    ::kill(parent, SIGTERM);
    ::usleep(20000);
    const char byte = 'x';
    ssize_t written = ::write(data[1], &byte, 1);
    ::_exit(written == 1 ? 0 : 1);
  }
  ::close(data[1]);
  char byte = 0;
  ssize_t got = ::read(data[0], &byte, 1);
  int read_errno = errno;
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(data[0]);
  EXPECT_EQ(got, 1) << std::strerror(read_errno);
  EXPECT_EQ(byte, 'x');
  EXPECT_EQ(g_termination_requested, 1);
}

// A closed standard output: the write fails with EPIPE and the process lives on.
TEST_F(SignalHandlers, AClosedPipeGivesEpipeAndTheProcessLives) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const char byte = 'x';
  errno = 0;
  EXPECT_EQ(::write(ends[1], &byte, 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(ends[1]);
}

int g_earlier_handler_calls = 0;
void EarlierHandler(int) { ++g_earlier_handler_calls; }

// After the restore a signal goes where it went before the install.
TEST(SignalRestore, PutsBackTheEarlierActions) {
  InitAttention();
  ClearAttention();
  struct sigaction earlier {};
  earlier.sa_handler = EarlierHandler;
  sigemptyset(&earlier.sa_mask);
  struct sigaction before_term {
  }, before_pipe{}, before_segv{};
  ASSERT_EQ(::sigaction(SIGTERM, &earlier, &before_term), 0);
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &before_pipe), 0);
  ASSERT_EQ(::sigaction(SIGSEGV, nullptr, &before_segv), 0);
  stack_t stack_before{};
  ASSERT_EQ(::sigaltstack(nullptr, &stack_before), 0);

  InstallSignalHandlers(kTerminalSignalActions);
  RestoreSignalHandlers();

  g_earlier_handler_calls = 0;
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_EQ(g_earlier_handler_calls, 1);
  EXPECT_EQ(g_termination_requested, 0);
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, before_pipe.sa_handler);
  ASSERT_EQ(::sigaction(SIGSEGV, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, before_segv.sa_handler);
  stack_t stack_now{};
  ASSERT_EQ(::sigaltstack(nullptr, &stack_now), 0);
  EXPECT_EQ(stack_now.ss_flags & SS_DISABLE, stack_before.ss_flags & SS_DISABLE);
  EXPECT_EQ(stack_now.ss_sp, stack_before.ss_sp);

  ::sigaction(SIGTERM, &before_term, nullptr);
  ClearAttention();
}

// How the crash of the fatal-path cases comes about.
enum class Crash { kFault, kRaised, kFromKernel, kAbort };

struct CrashCase {
  Crash crash;
  bool handlers;  // whether the run's handlers are installed
  int signal;     // the signal the process dies of (without a sanitizer in between)
  std::string_view name;
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

constexpr std::string_view kResetSequence = "\x1b[r\x1b[?25h";
constexpr int kChildCannotRaw = 42;

[[noreturn]] void CrashInChild(const CrashCase& c, int terminal) {
  ::alarm(30);  // never hang the test, whatever goes wrong
  rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::dup2(terminal, STDOUT_FILENO);
  int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, STDERR_FILENO);  // a sanitizer's report is not wanted here
  if (!EnableRawMode(terminal)) ::_exit(kChildCannotRaw);
  SetTerminalResetSequence(kResetSequence);
  if (c.handlers) {
    InitAttention();
    InstallSignalHandlers(kTerminalSignalActions);
  }
  switch (c.crash) {
    case Crash::kFault: {
      void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (page != MAP_FAILED) *static_cast<volatile char*>(page) = 1;
      break;
    }
    case Crash::kRaised:
      ::raise(c.signal);
      break;
    case Crash::kFromKernel: {
      // As the kernel sends it (a terminal's quit key): si_code SI_KERNEL, above 0.
      siginfo_t info{};
      info.si_signo = c.signal;
      info.si_code = SI_KERNEL;
      ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), c.signal, &info);
      break;
    }
    case Crash::kAbort:
      ::abort();
  }
  ::_exit(0);
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

class FatalSignal : public ::testing::TestWithParam<CrashCase> {};

// The process dies of the crash, and with the run's handlers the pseudo-terminal it had put in
// raw mode is back in its own modes, after the display's reset sequence. Without them it stays
// raw: the case that shows the check can see the difference.
TEST_P(FatalSignal, PutsTheTerminalBack) {
  const CrashCase& c = GetParam();
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal here";
  }
  int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios original{};
  ASSERT_EQ(::tcgetattr(terminal, &original), 0);

  std::fflush(nullptr);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) CrashInChild(c, terminal);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  if (WIFEXITED(status) && WEXITSTATUS(status) == kChildCannotRaw) {
    ::close(terminal);
    ::close(master);
    GTEST_SKIP() << "the pseudo-terminal takes no raw mode";
  }
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own handler takes the crash after ours and ends the process its way.
  EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0));
#else
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), c.signal);
#endif

  termios after{};
  ASSERT_EQ(::tcgetattr(terminal, &after), 0);
  std::string shown;
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[256];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  ::close(terminal);
  ::close(master);

  if (c.handlers) {
    EXPECT_TRUE(SameModes(after, original));
    EXPECT_NE(shown.find(kResetSequence), std::string::npos);
  } else {
    EXPECT_FALSE(SameModes(after, original));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, FatalSignal,
    ::testing::Values(CrashCase{Crash::kFault, true, SIGSEGV, "Fault"},
                      CrashCase{Crash::kRaised, true, SIGSEGV, "RaisedSegv"},
                      CrashCase{Crash::kRaised, true, SIGQUIT, "QuitFromOutside"},
                      CrashCase{Crash::kFromKernel, true, SIGQUIT, "QuitFromTheKernel"},
                      CrashCase{Crash::kRaised, true, SIGUSR1, "StrayUser1"},
                      CrashCase{Crash::kRaised, true, SIGALRM, "StrayAlarm"},
                      CrashCase{Crash::kRaised, true, SIGXCPU, "CpuTimeLimit"},
                      CrashCase{Crash::kAbort, true, SIGABRT, "Abort"},
                      CrashCase{Crash::kFault, false, SIGSEGV, "FaultWithoutHandlers"}),
    [](const ::testing::TestParamInfo<CrashCase>& test_info) {
      return std::string(test_info.param.name);
    });

}  // namespace
}  // namespace veltrano
