// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/signals.h"

#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>

#include "platform/process/attention.h"

namespace veltrano {

namespace {

// Asked from outside to end: the run ends at its silent end.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};
// A closed standard output: the write fails with EPIPE instead, and the run goes on. A log file
// that reaches the file size limit (RLIMIT_FSIZE): the write is taken in part or fails with
// EFBIG, which the log file reports as a full disk, instead of the process dying of SIGXFSZ
// with the gathered records lost and the terminal left raw.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
// The process dies of these; the terminal's modes are put back first. SIGQUIT is no key of the
// run (the terminal is raw), only a request from outside to quit with a core dump; the others
// after SIGQUIT end a process by default when something outside sends them (a stray kill, a CPU
// time limit) and must not leave the terminal raw either.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT, SIGQUIT, SIGUSR1,
                                 SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS};
// Those of them that a faulting instruction raises, when the kernel sends them (si_code above 0).
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Job control: a stop from outside (the terminal's own Ctrl-Z is a key in raw mode) gives the
// terminal back as at an ending first; going on takes it again and draws the screen anew.
constexpr int kStopSignal = SIGTSTP;
constexpr int kContinueSignal = SIGCONT;

constexpr std::size_t kMaxSaved =
    std::size(kEndingSignals) + std::size(kIgnoredSignals) + std::size(kFatalSignals) + 2;

// The alternate stack of the fatal handler, so that it still runs when the fault is an overflow
// of the ordinary stack. Static: nothing is allocated in the handler's path.
constexpr std::size_t kAltStackSize = 64 * 1024;
alignas(16) unsigned char g_alt_stack[kAltStackSize];

struct SavedAction {
  int signal;
  struct sigaction action;
};

bool g_installed = false;
SavedAction g_saved[kMaxSaved];
std::size_t g_saved_count = 0;
// The actions that the fatal handler hands a signal back to, by signal number. Written before
// the handler is installed, only read by it.
struct sigaction g_previous_fatal[NSIG];
bool g_own_alt_stack = false;
// The terminal's actions, written before the handlers are installed, only read by them.
TerminalSignalActions g_terminal{};
stack_t g_previous_alt_stack;

void OnEndingSignal(int) {
  g_termination_requested = 1;
  RaiseAttentionFromSignal();  // keeps errno as it was
}

// Async-signal-safe calls only. Stops the process as the default action would, by sending the
// signal again with that action and letting it through; the handler goes on when the process is
// continued (or at once, when the kernel drops the stop: a process group without a shell).
void OnStopSignal(int) {
  const int saved_errno = errno;
  g_terminal.stop();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  ::sigaction(kStopSignal, &stop, &ours);
  ::raise(kStopSignal);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, kStopSignal);
  sigset_t previous;
  ::sigprocmask(SIG_UNBLOCK, &unblock, &previous);  // stopped here
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  ::sigaction(kStopSignal, &ours, nullptr);
  g_terminal.resume();
  errno = saved_errno;
}

// Also after a stop this process could not see coming (SIGSTOP).
void OnContinueSignal(int) { g_terminal.resume(); }

bool IsFaultSignal(int signal) {
  for (int fault : kFaultSignals) {
    if (fault == signal) return true;
  }
  return false;
}

// Async-signal-safe calls only: the terminal's restore, sigaction and raise.
void OnFatalSignal(int signal, siginfo_t* info, void*) {
  const int saved_errno = errno;
  g_terminal.restore();
  // The action that was there before the run's: the default in an ordinary run, a sanitizer's or
  // debugger's own handler when one was installed first (its report then still comes).
  ::sigaction(signal, &g_previous_fatal[signal], nullptr);
  // The kernel also sends SIGQUIT with a positive si_code (SI_KERNEL: the quit key of a terminal
  // while standard input is redirected); only the fault signals come from an instruction.
  const bool from_fault = info != nullptr && info->si_code > 0 && IsFaultSignal(signal);
  if (!from_fault) {
    // Sent by a process, by abort() or by a terminal: sent again, it is taken by that action once
    // this handler returns (the signal is blocked until then).
    ::raise(signal);
  }
  // A fault: returning runs the faulting instruction again, which now meets that action.
  errno = saved_errno;
}

void Install(int signal, const struct sigaction& action) {
  SavedAction& saved = g_saved[g_saved_count];
  if (::sigaction(signal, &action, &saved.action) == 0) {
    saved.signal = signal;
    ++g_saved_count;
  }
}

}  // namespace

void InstallSignalHandlers(const TerminalSignalActions& terminal) {
  if (g_installed) return;
  g_installed = true;
  g_terminal = terminal;
  g_saved_count = 0;

  // Keep an alternate stack that is already there (a sanitizer sets up its own for its handlers).
  stack_t current{};
  g_own_alt_stack = false;
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t ours{};
    ours.ss_sp = g_alt_stack;
    ours.ss_size = sizeof g_alt_stack;
    ours.ss_flags = 0;
    if (::sigaltstack(&ours, &g_previous_alt_stack) == 0) g_own_alt_stack = true;
  }

  struct sigaction ending {};
  ending.sa_handler = OnEndingSignal;
  // Interrupted system calls resume: a block written to the log file must never fail just
  // because a request to end arrived. The keyboard does not depend on an interruption: it waits
  // on the wake-up pipe, which the handler writes.
  ending.sa_flags = SA_RESTART;
  sigemptyset(&ending.sa_mask);
  for (int signal : kEndingSignals) sigaddset(&ending.sa_mask, signal);
  for (int signal : kEndingSignals) Install(signal, ending);

  struct sigaction job {};
  job.sa_flags = SA_RESTART;
  sigemptyset(&job.sa_mask);
  job.sa_handler = OnStopSignal;
  Install(kStopSignal, job);
  job.sa_handler = OnContinueSignal;
  Install(kContinueSignal, job);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int signal : kIgnoredSignals) Install(signal, ignore);

  struct sigaction fatal {};
  fatal.sa_sigaction = OnFatalSignal;
  fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigfillset(&fatal.sa_mask);
  for (int signal : kFatalSignals) {
    // The previous action is read first, so the handler never sees it half written.
    if (::sigaction(signal, nullptr, &g_previous_fatal[signal]) != 0) continue;
    Install(signal, fatal);
  }
}

void RestoreSignalHandlers() {
  if (!g_installed) return;
  while (g_saved_count > 0) {
    --g_saved_count;
    ::sigaction(g_saved[g_saved_count].signal, &g_saved[g_saved_count].action, nullptr);
  }
  if (g_own_alt_stack) {
    ::sigaltstack(&g_previous_alt_stack, nullptr);
    g_own_alt_stack = false;
  }
  g_installed = false;
}

void IgnoreWriteFaultSignals() {
  for (int signal : kIgnoredSignals) std::signal(signal, SIG_IGN);
}

}  // namespace veltrano
