// The cost of showing one change record on a terminal: the record written through the
// ScreenWriter on a TerminalDisplay into a pseudo-terminal, next to one raw write() of the same
// bytes into the same pseudo-terminal. The window is full, so every record also scrolls it, as in
// a long run. A thread drains the terminal's other side, so that no write ever waits.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "console/screen_writer.h"
#include "doubles/memory_output.h"
#include "monitor/code_tables.h"
#include "platform/terminal/cp866.h"
#include "platform/terminal/standard_output.h"
#include "platform/terminal/terminal_display.h"

namespace veltrano {
namespace {

constexpr int kRows = 25;
constexpr std::string_view kTime = "09:15:03";
constexpr std::string_view kInterval = "    0.50000";
constexpr int kDrainWaitMs = 5;

// A pseudo-terminal of 80 by 25 whose master side is read empty all the time.
class DrainedTerminal {
 public:
  DrainedTerminal() {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kScreenColumns;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) master_ = slave_ = -1;
    drain_ = std::thread([this] {
      char buffer[1 << 16];
      while (!stop_.load()) {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, kDrainWaitMs) > 0 && ::read(master_, buffer, sizeof buffer) <= 0) {
          return;
        }
      }
    });
  }
  ~DrainedTerminal() {
    stop_.store(true);
    drain_.join();
    ::close(slave_);
    ::close(master_);
  }
  DrainedTerminal(const DrainedTerminal&) = delete;
  DrainedTerminal& operator=(const DrainedTerminal&) = delete;

  bool ok() const { return slave_ >= 0; }
  int fd() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread drain_;
};

std::string_view CodeLine(const benchmark::State& state) {
  return LoadCodeTable(
      static_cast<SignallingType>(state.range(0)))[static_cast<std::size_t>(state.range(1))];
}

void BM_RecordThroughScreenWriter(benchmark::State& state) {
  DrainedTerminal terminal;
  if (!terminal.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const std::string_view line = CodeLine(state);
  MemoryOutput unused;
  TerminalDisplay display(terminal.fd(), kRows);
  ScreenWriter screen(display, unused, /*output_redirected=*/false);
  screen.ClearScreen();
  for (int row = 1; row < kRows; ++row) screen.EndLine();  // the window full: every record scrolls
  for (auto _ : state) {
    screen.WriteText(kTime);
    screen.WriteField(kInterval);
    screen.WriteText(line);
    screen.EndLine();
  }
}

void BM_RecordRawWrite(benchmark::State& state) {
  DrainedTerminal terminal;
  if (!terminal.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  // The bytes the terminal gets for a record that fits: its text and the line end.
  const std::string bytes =
      std::string(kTime) + std::string(kInterval) + Cp866ToUtf8(CodeLine(state)) + "\r\n";
  for (auto _ : state) {
    benchmark::DoNotOptimize(::write(terminal.fd(), bytes.data(), bytes.size()));
  }
}

// System 1 LineCode 2 (47 characters) and system 2 LineCode 8 (61 characters, to column 80).
BENCHMARK(BM_RecordThroughScreenWriter)->Args({1, 2})->Args({2, 8});
BENCHMARK(BM_RecordRawWrite)->Args({1, 2})->Args({2, 8});

}  // namespace
}  // namespace veltrano
