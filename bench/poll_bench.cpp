// SPDX-License-Identifier: GPL-3.0-or-later
// The capture loop's poll, with the signalling inputs standing still: one KeyTest and one read
// of the status byte, compared with the previous value, against a bare loop of the same reads.
// The keyboard is the real TerminalKeyboard on a pseudo-terminal in raw mode, so the poll pays
// what the terminal costs while nothing is typed. The ratio of the two rates is the loop's own
// cost per poll. The sources wait inside their reads while nothing changes; here each wait ends at
// once (as if a key had come), so that the loop's own cost shows. Each source has its floor in
// the same run: a bare loop of what its read costs at the least (a volatile byte for the replay,
// clock_gettime for the demo, one ioctl for a real port, whose read is a system call).
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "apps/monitor/monitor_run.h"
#include "sources/trace_sources.h"
#include "platform/process/attention.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_keyboard.h"

namespace veltrano {
namespace {

// A waiter whose waits end at once.
class NoWait : public Waiter {
 public:
  WaitEnd WaitUntil(std::optional<WaitClock::time_point>, std::span<const int>) override {
    return WaitEnd::kAttention;
  }
};
NoWait g_no_wait;

// A replay that has passed its last event: it stands still, as an idle line does.
std::unique_ptr<StatusPort> StandingReplay() {
  auto source = std::make_unique<ReplaySource>(ParseTrace("10:15:30.00 20\n", "bench"), g_no_wait);
  source->ReadStatusPort();
  return source;
}

std::unique_ptr<StatusPort> StandingDemo() {
  auto source = std::make_unique<DemoSource>(g_no_wait);
  source->ReadStatusPort();
  return source;
}

// A source whose read is one system call, as a real port's is: FIONREAD on a pseudo-terminal.
class IoctlSource : public StatusPort {
 public:
  IoctlSource() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) master_ = slave_ = -1;
  }
  ~IoctlSource() override {
    ::close(slave_);
    ::close(master_);
  }
  IoctlSource(const IoctlSource&) = delete;
  IoctlSource& operator=(const IoctlSource&) = delete;
  std::uint8_t ReadStatusPort() override {
    int waiting = 0;
    ::ioctl(slave_, FIONREAD, &waiting);
    return static_cast<std::uint8_t>(waiting);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

std::unique_ptr<StatusPort> StandingIoctl() { return std::make_unique<IoctlSource>(); }

// The floors: the least each source's read can cost, with nothing of the system around it.
void FloorVolatileByte(benchmark::State& state) {
  volatile std::uint8_t byte = 0x20;
  for (auto _ : state) {
    const std::uint8_t current = byte;
    benchmark::DoNotOptimize(current);
  }
  state.SetItemsProcessed(state.iterations());
}

void FloorClockGettime(benchmark::State& state) {
  timespec now{};
  for (auto _ : state) {
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    benchmark::DoNotOptimize(now);
  }
  state.SetItemsProcessed(state.iterations());
}

void FloorIoctl(benchmark::State& state) {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  int waiting = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(::ioctl(slave, FIONREAD, &waiting));
  }
  state.SetItemsProcessed(state.iterations());
  ::close(slave);
  ::close(master);
}

// The bare loop: the reads and the comparison of the poll, nothing else.
void BareReads(benchmark::State& state, std::unique_ptr<StatusPort> (*make_source)()) {
  std::unique_ptr<StatusPort> source = make_source();
  StatusPort& port = *source;
  const std::uint8_t previous = port.ReadStatusPort() & kPortMask;
  for (auto _ : state) {
    const std::uint8_t current = port.ReadStatusPort() & kPortMask;
    benchmark::DoNotOptimize(current == previous);
  }
  state.SetItemsProcessed(state.iterations());
}

// The poll of the capture loop on the terminal keyboard.
void CapturePolls(benchmark::State& state, std::unique_ptr<StatusPort> (*make_source)()) {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  InitAttention();
  EnableRawMode(slave);
  {
    TerminalKeyboard terminal_keyboard(slave);
    // Reached through its interface, as the run reaches the machine's keyboard.
    Keyboard* keyboard_pointer = &terminal_keyboard;
    benchmark::DoNotOptimize(keyboard_pointer);
    Keyboard& keyboard = *keyboard_pointer;
    keyboard.KeyWaiting();  // takes the start's attention
    std::unique_ptr<StatusPort> source = make_source();
    StatusPort& port = *source;
    const std::uint8_t previous = port.ReadStatusPort() & kPortMask;
    for (auto _ : state) {
      const KeyTestResult key = KeyTest(keyboard, true);
      if (!key.empty() || key.ended) {
        state.SkipWithError("a key arrived");
        break;
      }
      const std::uint8_t current = port.ReadStatusPort() & kPortMask;
      benchmark::DoNotOptimize(current == previous);
    }
    state.SetItemsProcessed(state.iterations());
  }
  DisableRawMode();
  ::close(slave);
  ::close(master);
}

BENCHMARK(FloorVolatileByte);
BENCHMARK_CAPTURE(BareReads, replay, StandingReplay);
BENCHMARK_CAPTURE(CapturePolls, replay, StandingReplay);
BENCHMARK(FloorClockGettime);
BENCHMARK_CAPTURE(BareReads, demo, StandingDemo);
BENCHMARK_CAPTURE(CapturePolls, demo, StandingDemo);
BENCHMARK(FloorIoctl);
BENCHMARK_CAPTURE(BareReads, ioctl, StandingIoctl);
BENCHMARK_CAPTURE(CapturePolls, ioctl, StandingIoctl);

}  // namespace
}  // namespace veltrano
