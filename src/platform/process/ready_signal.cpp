// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/ready_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/errors.h"

namespace veltrano {

ReadySignal::ReadySignal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) throw DeviceError(std::string("no eventfd: ") + std::strerror(errno), errno);
}

ReadySignal::~ReadySignal() { ::close(fd_); }

void ReadySignal::Raise() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void ReadySignal::Drain() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
}

bool ReadySignal::WaitFor(std::chrono::milliseconds timeout) {
  pollfd ready{fd_, POLLIN, 0};
  return ::poll(&ready, 1, static_cast<int>(timeout.count())) > 0;
}

}  // namespace veltrano
