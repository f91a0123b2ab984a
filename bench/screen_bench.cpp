// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of showing one change record on a terminal: the record written through the
// ScreenWriter on a TerminalDisplay into a pseudo-terminal, next to one raw write() of the same
// bytes into the same pseudo-terminal. The window is full, so every record also scrolls it, as in
// a long run. A thread drains the terminal's other side, so that no write ever waits.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "apps/monitor/console/screen_writer.h"
#include "doubles/memory_output.h"
#include "systems/code_table.h"
#include "platform/files/recording_file.h"
#include "sources/recording_port.h"
#include "platform/process/real_clock.h"
#include "platform/terminal/standard_output.h"
#include "platform/terminal/terminal_display.h"
#include "text/cp866.h"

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

// The cost of recording a change (VELTRANO_RECORD): one change of the port read and its record
// shown, with and without a RecordingPort between the port and the run, the recording going to
// a real file in the temporary folder (its fdatasync once a second included). Beside them the
// recording's own part, a read that writes its event, against one raw write() of an event line.

// A port whose every read is a change.
class AlternatingPort : public StatusPort {
 public:
  std::uint8_t ReadStatusPort() override {
    value_ ^= kForwardAFlip;
    return value_;
  }

 private:
  static constexpr std::uint8_t kForwardAFlip = 0x80;
  std::uint8_t value_ = 0x20;
};

class ScratchRecording {
 public:
  ScratchRecording()
      : path_(std::filesystem::temp_directory_path() /
              ("veltrano-bench-" + std::to_string(::getpid()) + ".trace")) {
    std::filesystem::remove(path_);
  }
  ~ScratchRecording() { std::filesystem::remove(path_); }
  ScratchRecording(const ScratchRecording&) = delete;
  ScratchRecording& operator=(const ScratchRecording&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void ChangeShown(benchmark::State& state, bool recorded) {
  DrainedTerminal terminal;
  if (!terminal.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  ScratchRecording scratch;
  RealPreciseClock clock;
  std::unique_ptr<StatusPort> port = std::make_unique<AlternatingPort>();
  if (recorded) {
    port = std::make_unique<RecordingPort>(
        std::move(port), std::make_unique<Recording>(
                             OpenRecordingFile(scratch.path().string(), ExistingRecording::kRefuse),
                             "bench", clock));
  }
  const std::string_view line = CodeLine(state);
  MemoryOutput unused;
  TerminalDisplay display(terminal.fd(), kRows);
  ScreenWriter screen(display, unused, /*output_redirected=*/false);
  screen.ClearScreen();
  for (int row = 1; row < kRows; ++row) screen.EndLine();
  for (auto _ : state) {
    benchmark::DoNotOptimize(port->ReadStatusPort());
    screen.WriteText(kTime);
    screen.WriteField(kInterval);
    screen.WriteText(line);
    screen.EndLine();
  }
}
void BM_ChangeShownWithoutRecording(benchmark::State& state) { ChangeShown(state, false); }
void BM_ChangeShownAndRecorded(benchmark::State& state) { ChangeShown(state, true); }

void BM_RecordingEvent(benchmark::State& state) {
  ScratchRecording scratch;
  RealPreciseClock clock;
  RecordingPort port(
      std::make_unique<AlternatingPort>(),
      std::make_unique<Recording>(
          OpenRecordingFile(scratch.path().string(), ExistingRecording::kRefuse), "bench", clock));
  for (auto _ : state) benchmark::DoNotOptimize(port.ReadStatusPort());
}

void BM_RawEventWrite(benchmark::State& state) {
  ScratchRecording scratch;
  const int fd = ::open(scratch.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND, 0644);
  if (fd < 0) {
    state.SkipWithError("no scratch file");
    return;
  }
  const std::string event = "14:58:46.123456 A0\n";
  for (auto _ : state) benchmark::DoNotOptimize(::write(fd, event.data(), event.size()));
  ::close(fd);
}

BENCHMARK(BM_ChangeShownWithoutRecording)->Args({1, 2})->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ChangeShownAndRecorded)->Args({1, 2})->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_RecordingEvent)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_RawEventWrite)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
}  // namespace veltrano
