// What an idle trunk costs, and how quickly the waiting sources answer, measured on the real
// program: build/veltrano runs in a pseudo-terminal that the benchmark opens, answers the dialogue
// and then stands at the capture.
//
// - IdleCpu: the program's CPU time (its process CPU clock, read from outside) over a window of
//   standing inputs, as a share of the window: demo, play (inside a long stand) and replay (after
//   its last event); the floor is cat waiting for input in the same kind of terminal.
// - KeyEndsIdleCapture: from a key typed into the terminal to the program's exit, at the end of
//   each idle window; the floor is head -c 1 ending on the same key.
// - PlayChangeToRecord: a played trace with a change every 50 ms; the time from each change's
//   moment to its record's arrival at the terminal. The moments count from when the program's
//   terminal turns raw, a few tens of microseconds after the source has started its clock (so
//   each latency is short of the truth by at most that). The floor is a thread that sleeps to the
//   same moments and writes a record's bytes to a terminal.
// - PacedReads: the parallel port's paced poll, in-process, over a port double whose read costs
//   1.5 us of work (what an ioctl to ppdev costs), and the same pace with a free read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_tools.h"
#include "platform/ports/paced_reads.h"
#include "platform/process/attention.h"
#include "platform/process/wait.h"

namespace veltrano {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kIdleWindow = 1s;
constexpr auto kPatience = 10s;
constexpr auto kChangePeriod = 50ms;
constexpr auto kFirstChange = 500ms;
constexpr int kChanges = 40;
constexpr auto kPacedWindow = 1s;
constexpr auto kPortReadCost = 1500ns;

using bench::Microseconds;

// A scratch drive C with its DECODE folder.
class ScratchDrive : public bench::ScratchFolder {
 public:
  ScratchDrive() { std::filesystem::create_directories(base() / "DECODE"); }
};

// A program in a pseudo-terminal of 80 by 25, its output gathered with the time of each read.
class TerminalChild {
 public:
  TerminalChild(std::vector<std::string> argv, std::vector<std::string> env) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      std::vector<char*> args;
      for (auto& arg : argv) args.push_back(arg.data());
      args.push_back(nullptr);
      std::vector<char*> envp;
      for (auto& entry : env) envp.push_back(entry.data());
      envp.push_back(nullptr);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  }
  ~TerminalChild() {
    if (!exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    ::close(master_);
  }
  bool ok() const { return pid_ > 0 && pidfd_ >= 0; }

  // Reads what arrives for up to `timeout`; stops early once `text` has arrived past `from`, or
  // the program has exited. Returns whether the text came.
  bool Pump(Clock::duration timeout, std::string_view text = {}, std::size_t from = 0) {
    const auto until = Clock::now() + timeout;
    while (true) {
      if (!text.empty() && output_.find(text, from) != std::string::npos) return true;
      const auto left = until - Clock::now();
      if (left <= Clock::duration::zero() || exited_) return text.empty();
      pollfd fds[2] = {{master_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
      timespec ts{0, static_cast<long>(std::min<Clock::duration>(left, 100ms).count())};
      if (::ppoll(fds, 2, &ts, nullptr) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
          output_.append(buffer, static_cast<std::size_t>(n));
          arrivals_.push_back({Clock::now(), output_.size()});
          continue;
        }
      }
      if (fds[1].revents & POLLIN) {
        exited_at_ = Clock::now();
        ::waitpid(pid_, nullptr, 0);
        exited_ = true;
      } else if (fds[0].revents & (POLLHUP | POLLERR)) {
        std::this_thread::sleep_for(100us);
      }
    }
  }
  void Type(std::string_view bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }
  // The moment the program's terminal leaves line mode (seen by polling its modes); the program
  // writes nothing before that. Clock::time_point::max() if it does not within `timeout`.
  Clock::time_point WaitForRawMode(Clock::duration timeout) {
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
      termios modes{};
      if (::tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ICANON) == 0) return Clock::now();
      std::this_thread::sleep_for(20us);
    }
    return Clock::time_point::max();
  }
  Clock::duration CpuTime() const {
    clockid_t clock;
    timespec ts{};
    if (::clock_getcpuclockid(pid_, &clock) != 0 || ::clock_gettime(clock, &ts) != 0) return {};
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }
  const std::string& output() const { return output_; }
  // When the byte at `offset` of the output arrived.
  Clock::time_point ArrivalOf(std::size_t offset) const {
    for (const auto& arrival : arrivals_) {
      if (arrival.end > offset) return arrival.at;
    }
    return Clock::time_point::max();
  }
  bool exited() const { return exited_; }
  Clock::time_point exited_at() const { return exited_at_; }

 private:
  struct Arrival {
    Clock::time_point at;
    std::size_t end;
  };
  pid_t pid_ = -1;
  int master_ = -1;
  int pidfd_ = -1;
  bool exited_ = false;
  Clock::time_point exited_at_{};
  std::string output_;
  std::vector<Arrival> arrivals_;
};

std::vector<std::string> Environment(const ScratchDrive& drive, const std::string& port) {
  return {"VELTRANO_DRIVE_C=" + drive.base().string(), "VELTRANO_PORT=" + port, "TERM=xterm",
          "LANG=C.UTF-8"};
}

// Answers the dialogue (log file RUN1, system 1) and waits for the headings.
bool AnswerDialogue(TerminalChild& child) {
  if (!child.Pump(kPatience, "*.TXT)")) return false;
  child.Type("run1\r");
  if (!child.Pump(kPatience, "- 3.")) return false;
  child.Type("1\r");
  return child.Pump(kPatience, "Ch.1   Ch.2");
}

std::string Hundredths(int hundredths) {
  char text[32];
  std::snprintf(text, sizeof text, "10:%02d:%02d.%02d", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return text;
}

enum class Source { kDemo, kPlay, kReplay, kFloor };

void IdleCpu(benchmark::State& state) {
  const auto source = static_cast<Source>(state.range(0));
  for (auto _ : state) {
    ScratchDrive drive;
    std::vector<std::string> argv = {VELTRANO_BINARY};
    std::string port = "demo";
    if (source == Source::kPlay || source == Source::kReplay) {
      // Play: a change, then a stand of ten minutes. Replay: two events, then nothing.
      const std::filesystem::path trace = drive.base() / "idle.trace";
      std::ofstream(trace) << "10:00:00.00 20\n10:00:00.05 A0\n10:10:00.00 20\n";
      port = (source == Source::kPlay ? "play:" : "replay:") + trace.string();
    }
    if (source == Source::kFloor) argv = {"/bin/cat"};
    TerminalChild child(argv, Environment(drive, port));
    if (!child.ok() || (source != Source::kFloor && !AnswerDialogue(child))) {
      state.SkipWithError("the program did not come to its capture");
      break;
    }
    child.Pump(200ms);  // the first records, the start's own work
    const auto cpu_before = child.CpuTime();
    const auto wall_before = Clock::now();
    child.Pump(kIdleWindow);
    const auto cpu = child.CpuTime() - cpu_before;
    const auto wall = Clock::now() - wall_before;
    state.SetIterationTime(std::chrono::duration<double>(wall).count());
    state.counters["cpu_pct"] = 100.0 * std::chrono::duration<double>(cpu).count() /
                                std::chrono::duration<double>(wall).count();
    state.counters["cpu_us"] = Microseconds(cpu);
    // A key ends the idle capture; the floor is head -c 1 on the same key, in its own terminal.
    if (source == Source::kFloor) {
      TerminalChild head({"/usr/bin/head", "-c", "1"}, {});
      head.Pump(100ms);
      const auto typed = Clock::now();
      head.Type("\r");
      head.Pump(kPatience, "\x01");  // never comes: pumps until the exit
      state.counters["key_to_exit_us"] = Microseconds(head.exited_at() - typed);
    } else {
      const auto typed = Clock::now();
      child.Type("\r");
      child.Pump(kPatience, "\x01");
      if (!child.exited()) state.SkipWithError("the key did not end the run");
      state.counters["key_to_exit_us"] = Microseconds(child.exited_at() - typed);
    }
  }
}
BENCHMARK(IdleCpu)
    ->ArgName("source")
    ->Arg(static_cast<int>(Source::kFloor))
    ->Arg(static_cast<int>(Source::kDemo))
    ->Arg(static_cast<int>(Source::kPlay))
    ->Arg(static_cast<int>(Source::kReplay))
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void Report(benchmark::State& state, std::vector<double> latencies_us) {
  bench::ReportLatencies(state, std::move(latencies_us), "records");
}

// The records of system 1 for LineCode 10 and 2.
constexpr std::string_view kSeizure = "SEIZURE";
constexpr std::string_view kIdle = "IDLE / RELEASE GUARD";

void PlayChangeToRecord(benchmark::State& state) {
  for (auto _ : state) {
    ScratchDrive drive;
    const std::filesystem::path trace_file = drive.base() / "changes.trace";
    std::string trace = Hundredths(0) + " 00\n";
    const int first = static_cast<int>(kFirstChange / 10ms);
    for (int k = 0; k < kChanges; ++k) {
      trace += Hundredths(first + k * static_cast<int>(kChangePeriod / 10ms)) +
               (k % 2 == 0 ? " A0\n" : " 20\n");
    }
    std::ofstream(trace_file) << trace;
    TerminalChild child({VELTRANO_BINARY}, Environment(drive, "play:" + trace_file.string()));
    // The played trace's clock starts when the source is made, just before the terminal is put in
    // raw mode: every latency below is short of the truth by that step and the polling gap.
    const auto start = child.WaitForRawMode(kPatience);
    if (!child.ok() || !AnswerDialogue(child)) {
      state.SkipWithError("the program did not come to its capture");
      break;
    }
    const std::size_t headings_end = child.output().size();
    child.Pump(kFirstChange + kChanges * kChangePeriod + 200ms);
    std::vector<double> latencies;
    std::size_t at = headings_end;
    for (int k = 0; k < kChanges; ++k) {
      const std::string_view text = k % 2 == 0 ? kSeizure : kIdle;
      at = child.output().find(text, at);
      if (at == std::string::npos) break;
      const auto due = start + kFirstChange + k * kChangePeriod;
      latencies.push_back(Microseconds(child.ArrivalOf(at + text.size() - 1) - due));
      at += text.size();
    }
    if (latencies.size() != kChanges) state.SkipWithError("records missing");
    Report(state, latencies);
    child.Type("\r");
    child.Pump(kPatience, "\x01");
  }
}
BENCHMARK(PlayChangeToRecord)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The floor: sleep to each moment, write a record's bytes to a terminal, read them at the other
// end.
void TimedWriteToRecord(benchmark::State& state) {
  const std::string record =
      "10:00:01    0.05078           0-0   1-0       SEIZURE                          \r\n";
  for (auto _ : state) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      state.SkipWithError("no pseudo-terminal");
      break;
    }
    const auto start = Clock::now();
    std::thread writer([&] {
      for (int k = 0; k < kChanges; ++k) {
        std::this_thread::sleep_until(start + kFirstChange + k * kChangePeriod);
        (void)!::write(slave, record.data(), record.size());
      }
    });
    std::vector<double> latencies;
    std::string gathered;
    std::size_t seen = 0;
    while (static_cast<int>(latencies.size()) < kChanges) {
      pollfd entry{master, POLLIN, 0};
      if (::poll(&entry, 1, 5000) <= 0) break;
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      const auto now = Clock::now();
      gathered.append(buffer, static_cast<std::size_t>(n));
      while ((seen = gathered.find(kSeizure, seen)) != std::string::npos) {
        const auto due = start + kFirstChange + static_cast<int>(latencies.size()) * kChangePeriod;
        latencies.push_back(Microseconds(now - due));
        seen += kSeizure.size();
      }
      seen = gathered.size() >= kSeizure.size() ? gathered.size() - kSeizure.size() + 1 : 0;
    }
    writer.join();
    ::close(slave);
    ::close(master);
    Report(state, latencies);
  }
}
BENCHMARK(TimedWriteToRecord)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The paced poll of a standing parallel port, on the process's own waiter.
void PacedPoll(benchmark::State& state) {
  const bool costly = state.range(0) != 0;
  g_keyboard_attention = 0;
  SetAttentionInputFd(-1);
  for (auto _ : state) {
    PacedReads paced(SystemWaiter());
    std::uint64_t reads = 0;
    auto read = [&] {
      ++reads;
      if (costly) {
        const auto until = Clock::now() + kPortReadCost;
        while (Clock::now() < until) {
        }
      }
      return std::uint8_t{0x20};
    };
    timespec cpu_before{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_before);
    const auto start = Clock::now();
    while (Clock::now() - start < kPacedWindow) benchmark::DoNotOptimize(paced.Next(read));
    timespec cpu_after{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_after);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = static_cast<double>(cpu_after.tv_sec - cpu_before.tv_sec) +
                       static_cast<double>(cpu_after.tv_nsec - cpu_before.tv_nsec) * 1e-9;
    state.SetIterationTime(wall);
    state.counters["cpu_pct"] = 100.0 * cpu / wall;
    state.counters["reads_per_s"] = static_cast<double>(reads) / wall;
  }
}
BENCHMARK(PacedPoll)
    ->ArgName("read_costs_1500ns")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrano
