// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/machine/linux_serve_machine.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace veltrano {
namespace {

// A file written to or closed after writing, a folder that got an entry, or a watched path that
// went away.
constexpr std::uint32_t kWatchedEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::size_t kEventBuffer = 64 * 1024;
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

sigset_t RunSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

LinuxServeMachine::LinuxServeMachine() {
  const sigset_t set = RunSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);  // a client gone: the write fails, the service goes on
  signals_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (signals_ < 0 || inotify_ < 0) throw std::runtime_error("cannot watch files or signals");
}

LinuxServeMachine::~LinuxServeMachine() {
  ::close(inotify_);
  ::close(signals_);
  const sigset_t set = RunSignals();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void LinuxServeMachine::Watch(const std::string& path) {
  const int wd = ::inotify_add_watch(inotify_, path.c_str(), kWatchedEvents);
  if (wd >= 0) watches_[wd] = path;
}

void LinuxServeMachine::Unwatch(const std::string& path) {
  for (auto it = watches_.begin(); it != watches_.end(); ++it) {
    if (it->second == path) {
      ::inotify_rm_watch(inotify_, it->first);
      watches_.erase(it);
      return;
    }
  }
}

ServeMachine::Woken LinuxServeMachine::Wait(std::vector<std::string>& changed) {
  changed.clear();
  for (;;) {
    pollfd fds[] = {{signals_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return Woken::kStop;
    }
    signalfd_siginfo info{};
    if (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      return info.ssi_signo == SIGHUP ? Woken::kReread : Woken::kStop;
    }
    alignas(inotify_event) char buffer[kEventBuffer];
    const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      const auto found = watches_.find(event->wd);
      if (found == watches_.end()) continue;
      if (event->mask & IN_IGNORED) {
        watches_.erase(found);
        continue;
      }
      bool known = false;
      for (const std::string& path : changed) known = known || path == found->second;
      if (!known) changed.push_back(found->second);
    }
    if (!changed.empty()) return Woken::kChanged;
  }
}

double LinuxServeMachine::UnixSeconds(std::int64_t local_us) {
  const std::int64_t seconds = local_us >= 0 ? local_us / kMicrosecondsPerSecond
                                             : -((-local_us - 1) / kMicrosecondsPerSecond) - 1;
  const std::int64_t micros = local_us - seconds * kMicrosecondsPerSecond;
  const std::int64_t days =
      seconds >= 0 ? seconds / kSecondsPerDay : -((-seconds - 1) / kSecondsPerDay) - 1;
  const std::int64_t of_day = seconds - days * kSecondsPerDay;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  std::tm local{};
  local.tm_year = static_cast<int>(date.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  local.tm_hour = static_cast<int>(of_day / 3600);
  local.tm_min = static_cast<int>(of_day / 60 % 60);
  local.tm_sec = static_cast<int>(of_day % 60);
  local.tm_isdst = -1;
  const std::time_t utc = std::mktime(&local);
  return static_cast<double>(utc) + static_cast<double>(micros) / kMicrosecondsPerSecond;
}

}  // namespace veltrano
