// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/blocking_watch.h"

#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <system_error>

namespace veltrano {
namespace {

// How often a stop request is sent again while the thread has not left its call (a request that
// came just before the call began is not seen by it).
constexpr std::chrono::milliseconds kStopRepeat{1};

int StopSignal() { return SIGRTMIN; }

void OnStopSignal(int) {}

// The stop signal's handler, installed without SA_RESTART so that it interrupts the call, for as
// long as a watch lives.
std::mutex g_handler_mutex;
int g_watches = 0;
struct sigaction g_saved_action {};

void HoldStopHandler() {
  std::lock_guard lock(g_handler_mutex);
  if (g_watches++ > 0) return;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  ::sigaction(StopSignal(), &action, &g_saved_action);
}

void ReleaseStopHandler() {
  std::lock_guard lock(g_handler_mutex);
  if (--g_watches > 0) return;
  ::sigaction(StopSignal(), &g_saved_action, nullptr);
}

}  // namespace

BlockingWatch::BlockingWatch(std::function<int()> wait_once) : wait_once_(std::move(wait_once)) {
  event_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (event_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  HoldStopHandler();
  // The thread starts with every signal blocked (it unblocks its stop signal itself), so that the
  // terminal's and the ending signals keep going to the run's own thread.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ReleaseStopHandler();
    ::close(event_fd_);
    throw;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

BlockingWatch::~BlockingWatch() {
  stopping_ = true;
  while (!done_) {
    ::pthread_kill(thread_.native_handle(), StopSignal());
    std::this_thread::sleep_for(kStopRepeat);
  }
  thread_.join();
  ReleaseStopHandler();
  ::close(event_fd_);
}

void BlockingWatch::Acknowledge() {
  std::uint64_t count = 0;
  while (::read(event_fd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

void BlockingWatch::Notify() {
  const std::uint64_t one = 1;
  while (::write(event_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void BlockingWatch::Run() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, StopSignal());
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  while (!stopping_) {
    const int result = wait_once_();
    if (stopping_) break;
    if (result == EINTR) continue;
    if (result != 0) {
      error_ = result;
      Notify();
      break;
    }
    Notify();
  }
  done_ = true;
}

}  // namespace veltrano
