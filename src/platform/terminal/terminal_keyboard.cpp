// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/terminal_keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/attention.h"

namespace veltrano {
namespace {

constexpr std::size_t kReadChunk = 256;
constexpr auto kEscapeTimeout = std::chrono::milliseconds(kEscapeTimeoutMilliseconds);

Keystroke Terminate() { return {KeyKind::kTerminate, 0, 0, false}; }

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd) : fd_(fd), attention_(fd) {}

void TerminalKeyboard::RedrawWhenAsked() {
  if (!g_redraw_requested) return;
  g_redraw_requested = 0;
  if (redraw_) redraw_();
}

bool TerminalKeyboard::CheckWaiting() {
  RedrawWhenAsked();
  if (g_keyboard_attention) {
    // Cleared before reading: input that arrives from here on raises it again.
    g_keyboard_attention = 0;
    if (!g_termination_requested) {
      DrainAttentionWakeup();
      ReadAvailable();
    }
  }
  if (g_termination_requested) {
    g_keyboard_attention = 1;
    return true;
  }
  if (decoder_.Holding() && EscapeTimeoutPassed()) decoder_.EscapeTimeoutPassed(keys_);
  UpdatePending();
  return !keys_.empty() || decoder_.Holding() || lost_;
}

std::optional<Keystroke> TerminalKeyboard::TakeWaitingKey() {
  if (g_termination_requested || lost_) return Terminate();
  if (keys_.empty() && decoder_.Holding()) decoder_.EscapeTimeoutPassed(keys_);
  if (keys_.empty()) {
    UpdatePending();
    return std::nullopt;
  }
  Keystroke key = keys_.front();
  keys_.pop_front();
  UpdatePending();
  return key;
}

std::size_t TerminalKeyboard::ReadAvailable() {
  std::size_t total = 0;
  char buffer[kReadChunk];
  while (true) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      total += static_cast<std::size_t>(n);
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), keys_);
      if (decoder_.Holding()) held_since_ = std::chrono::steady_clock::now();
      if (static_cast<std::size_t>(n) == sizeof buffer) continue;
      break;
    }
    if (n < 0 && errno == EINTR) continue;
    // EIO: the terminal hung up; ENXIO: it is gone. Nothing to read (0, or EAGAIN when another
    // process sharing the terminal made it non-blocking) only means no input yet.
    if (n < 0 && (errno == EIO || errno == ENXIO)) lost_ = true;
    break;
  }
  UpdatePending();
  return total;
}

bool TerminalKeyboard::EscapeTimeoutPassed() const {
  return std::chrono::steady_clock::now() - held_since_ >= kEscapeTimeout;
}

void TerminalKeyboard::UpdatePending() {
  pending_ = !keys_.empty() || decoder_.Holding() || lost_;
  if (pending_) g_keyboard_attention = 1;
}

Keystroke TerminalKeyboard::ReadKey() {
  while (true) {
    RedrawWhenAsked();
    if (g_termination_requested || lost_) return Terminate();
    if (!keys_.empty()) {
      Keystroke key = keys_.front();
      keys_.pop_front();
      UpdatePending();
      return key;
    }
    int timeout = -1;
    if (decoder_.Holding()) {
      auto left = kEscapeTimeout - (std::chrono::steady_clock::now() - held_since_);
      if (left <= decltype(left)::zero()) {
        decoder_.EscapeTimeoutPassed(keys_);
        UpdatePending();
        continue;
      }
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {AttentionWakeupFd(), POLLIN, 0}};
    int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout);
    if (ready < 0) {
      if (errno != EINTR) lost_ = true;
      continue;
    }
    if (ready == 0) continue;  // the escape timeout: decided at the top
    if (fds[1].fd >= 0 && fds[1].revents != 0) DrainAttentionWakeup();
    if (fds[0].revents != 0) {
      g_keyboard_attention = 0;
      // Hung up (or no terminal at all) and nothing left to read: the terminal has gone. Ready
      // for reading and then nothing read is no such sign: the read waits again.
      const bool hung_up = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      if (ReadAvailable() == 0 && hung_up) lost_ = true;
    }
  }
}

void TerminalKeyboard::DiscardWaitingKeys() {
  ::tcflush(fd_, TCIFLUSH);
  g_keyboard_attention = 0;
  ReadAvailable();
  keys_.clear();
  decoder_.Reset();
  UpdatePending();
}

}  // namespace veltrano
