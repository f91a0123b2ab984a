// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/machine/linux_serve_machine.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace veltrano {
namespace {

// Joins file changes and signals into one blocking wait, and turns local times into UTC seconds. A
// followed path is kept in watches_ under its watch id when the file watch took it, otherwise in
// unwatched_; Wait moves paths between the two as they vanish or become watchable. Signals are
// read from a descriptor polled beside the file watch, so they interrupt no code.
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

// The block, the descriptor and the unblock share this set: a signal missing from the block would
// act on the process instead of being read from signals_.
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
  if (signals_ < 0) throw std::runtime_error("cannot take the signals");
}

LinuxServeMachine::~LinuxServeMachine() {
  ::close(signals_);
  const sigset_t set = RunSignals();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void LinuxServeMachine::Watch(const std::string& path) {
  const WatchStart start = files_.Watch(path);
  if (start.watched()) {
    watches_[start.watch] = path;
  } else {
    unwatched_.insert(path);
  }
}

void LinuxServeMachine::Unwatch(const std::string& path) {
  unwatched_.erase(path);
  for (auto it = watches_.begin(); it != watches_.end(); ++it) {
    if (it->second == path) {
      files_.Unwatch(it->first);
      watches_.erase(it);
      return;
    }
  }
}

ServeMachine::Woken LinuxServeMachine::Wait(std::vector<std::string>& changed) {
  changed.clear();
  auto add = [&changed](const std::string& path) {
    if (std::find(changed.begin(), changed.end(), path) == changed.end()) changed.push_back(path);
  };
  for (;;) {
    pollfd fds[] = {{signals_, POLLIN, 0}, {files_.fd(), POLLIN, 0}};
    // Without unwatched paths the poll sleeps until an event; a single one gives it a timeout.
    const int timeout = unwatched_.empty() ? -1 : static_cast<int>(kUnwatchedLookInterval.count());
    const int ready = ::poll(fds, files_.fd() >= 0 ? 2 : 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Woken::kStop;
    }
    // Read after every poll, whichever descriptor woke it; signals_ is non-blocking, so no signal
    // means a failed read. A signal goes before file changes, and `changed` is still empty then.
    signalfd_siginfo info{};
    if (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      return info.ssi_signo == SIGHUP ? Woken::kReread : Woken::kStop;
    }
    for (const FileChange& change : files_.TakeChanges()) {
      if (change.kind == FileChangeKind::kOverflow) {
        // Events were lost and nothing tells whose, so every watched path counts as changed.
        for (const auto& [watch, path] : watches_) add(path);
        continue;
      }
      const auto found = watches_.find(change.watch);
      // An event can still be queued for a watch that Unwatch has already dropped.
      if (found == watches_.end()) continue;
      add(found->second);
      if (change.kind == FileChangeKind::kGone && change.name.empty()) {
        // The path itself went: looked at until something is there again.
        unwatched_.insert(found->second);
        watches_.erase(found);
      }
    }
    if (ready == 0) {
      // The paths without a watch: looked at, and watched from now on where they can be.
      const std::set<std::string> unwatched = std::move(unwatched_);
      unwatched_.clear();
      // Runs over the moved-out set because Watch puts a path that still cannot be watched back
      // into unwatched_.
      for (const std::string& path : unwatched) {
        add(path);
        Watch(path);
      }
    }
    if (!changed.empty()) return Woken::kChanged;
  }
}

// Both divisions round down, so times before 1970 keep a positive remainder: -1 gives second -1
// with 999999 microseconds, then day -1 with of_day 86399, which is 23:59:59 on 1969-12-31.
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
  // Negative leaves it to mktime to find out whether summer time holds on that date.
  local.tm_isdst = -1;
  const std::time_t utc = std::mktime(&local);
  return static_cast<double>(utc) + static_cast<double>(micros) / kMicrosecondsPerSecond;
}

}  // namespace veltrano
