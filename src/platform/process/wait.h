// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting without spinning. A source of the status byte that finds its inputs standing still
// waits inside its read until something can have changed: a moment it knows (the next event of a
// trace), a descriptor that the kernel makes readable for a change (GPIO edge events, a modem-line
// notice), or the terminal: every wait also ends as soon as the key test has something to look at
// (a key has arrived, or the process was asked to end), so that the key still wins at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace veltrano {

using WaitClock = std::chrono::steady_clock;

// What ended a wait.
enum class WaitEnd : std::uint8_t {
  kAttention,  // the key test has something to look at (g_keyboard_attention is raised)
  kReady,      // one of the descriptors is readable (or has failed or hung up)
  kDeadline,   // the moment has come
};

// The timer slack the waiting thread runs with: how late the kernel may wake a wait for the sake
// of grouping wake-ups. The default (50 us) would show in every interval; this does not.
inline constexpr std::chrono::nanoseconds kWaitTimerSlack{1000};
// Where the waiter has no timer of its own for a deadline (no timerfd), a wait longer than this
// is asked to end early by a part of its length, and waited again:
// poll's own allowance (0.1 % of its timeout, 0.5 % for a niced process, at most 100 ms) could
// otherwise bring a change after a long stand late. The last stretch below it is waited whole,
// with the timer slack alone.
inline constexpr std::chrono::nanoseconds kPreciseStretch{std::chrono::milliseconds(1)};
// Each long stretch ends this part of its length early: more than poll's allowance.
inline constexpr int kEarlyDivisor = 100;

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Waits until `deadline` (none: without a limit of time), until one of `fds` is readable, or
  // until the key test has something to look at; returns at once when that is so already. A
  // descriptor below 0 is passed over.
  virtual WaitEnd WaitUntil(std::optional<WaitClock::time_point> deadline,
                            std::span<const int> fds = {}) = 0;
  // The clock the deadlines are on. A source that paces itself by it reads the time here, so
  // that its waits and its readings agree (and a test's waiter can let virtual time pass).
  virtual WaitClock::time_point Now() { return WaitClock::now(); }
};

// The process's waiter on Linux: ppoll on the wake-up pipe of the attention flag, the terminal's
// input (registered with SetAttentionInputFd), the source's descriptors and a timerfd set to the
// deadline, so that a wait is one wake-up however long. It serves the one thread that captures;
// its first use sets that thread's timer slack to kWaitTimerSlack.
Waiter& SystemWaiter();

// How long a ppoll for the wait to `deadline` asks for when `left` remains: the whole of a short
// stretch, a long one less the part kEarlyDivisor ends it early by.
std::chrono::nanoseconds StretchToAsk(std::chrono::nanoseconds left);

}  // namespace veltrano
