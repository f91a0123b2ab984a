// SPDX-License-Identifier: GPL-3.0-or-later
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
//   moment to its record's arrival at the terminal. The moments count from the source's clock
//   start (the trace file's last close, never after it). The floor is a thread that sleeps to
//   the same moments and writes a record's bytes to a terminal.
// - PacedReads: the parallel port's paced poll, in-process, over a port double whose read costs
//   1.5 us of work (what an ioctl to ppdev costs), and the same pace with a free read.
// - FollowAppendToLine: a line appended to a recording, to the first line of output it brings
//   from veltrano-analyze --follow, beside tail -f on the same file in the same run. The follower
//   takes a change only once it has stood the glitch limit on the recording's clock, which runs
//   the writer's allowance behind the wall clock (so that a glitch is not taken for a signal):
//   the figures are the time past that decision moment; decision_us is the moment itself.
// - QuietWindow: 10 s in which an idle recorder without a terminal, an idle follower, tail -f
//   and the demo monitor run beside sleep: their wake-ups and CPU, the demo's for each change.
// - WakeupsPerMoment: the process's waiter waiting to moments 300 ms apart, beside a thread
//   that sleeps to the same moments with clock_nanosleep.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/limits.h"
#include "engine/live_analysis.h"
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
constexpr auto kClockStartSeen = 100us;
constexpr int kClockStartAttempts = 10;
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
  pid_t pid() const { return pid_; }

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
  // The moment the program started its played trace's clock, or just before: the trace file's
  // last close (its load ends with it, and the source is made at once after) before the
  // program's terminal leaves line mode. Both are looked at without pause; a close is placed at
  // the last look that had not seen it yet, so the moment is never after the clock's start, and
  // `uncertainty` says by how much it may be before it (the time between that look and the one
  // that saw the close: longer when this thread was not running). `closes` is a non-blocking
  // inotify descriptor that watches the trace file for IN_CLOSE_NOWRITE. Clock::time_point::max()
  // if the terminal does not leave line mode within `timeout`, or no close was seen.
  Clock::time_point WaitForTraceClock(int closes, Clock::duration timeout,
                                      Clock::duration& uncertainty) {
    const auto until = Clock::now() + timeout;
    Clock::time_point closed = Clock::time_point::max();
    Clock::time_point unseen = Clock::now();  // no close had come by then
    auto look = [&] {
      char events[4096];
      const auto before = Clock::now();
      if (::read(closes, events, sizeof events) > 0) {
        closed = unseen;
        uncertainty = Clock::now() - unseen;
      } else {
        unseen = before;
      }
    };
    while (Clock::now() < until) {
      look();
      termios modes{};
      if (::tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ICANON) == 0) {
        look();  // a close that came since the look above
        return closed;
      }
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
    // Every latency counts from the played trace's clock start, seen within kClockStartSeen:
    // a start that could not be (this thread was not running) is made again.
    std::unique_ptr<TerminalChild> child;
    Clock::time_point start = Clock::time_point::max();
    Clock::duration uncertainty = Clock::duration::max();
    for (int attempt = 0; attempt < kClockStartAttempts && uncertainty > kClockStartSeen;
         ++attempt) {
      const int closes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      ::inotify_add_watch(closes, trace_file.c_str(), IN_CLOSE_NOWRITE);
      child = std::make_unique<TerminalChild>(std::vector<std::string>{VELTRANO_BINARY},
                                              Environment(drive, "play:" + trace_file.string()));
      uncertainty = Clock::duration::max();
      start = child->WaitForTraceClock(closes, kPatience, uncertainty);
      ::close(closes);
    }
    if (!child->ok() || start == Clock::time_point::max() || uncertainty > kClockStartSeen ||
        !AnswerDialogue(*child)) {
      state.SkipWithError("the program did not come to its capture, its clock start seen");
      break;
    }
    state.counters["clock_start_seen_us"] = Microseconds(uncertainty);
    TerminalChild& program = *child;
    const std::size_t headings_end = program.output().size();
    program.Pump(kFirstChange + kChanges * kChangePeriod + 200ms);
    std::vector<double> latencies;
    std::size_t at = headings_end;
    for (int k = 0; k < kChanges; ++k) {
      const std::string_view text = k % 2 == 0 ? kSeizure : kIdle;
      at = program.output().find(text, at);
      if (at == std::string::npos) break;
      const auto due = start + kFirstChange + k * kChangePeriod;
      latencies.push_back(Microseconds(program.ArrivalOf(at + text.size() - 1) - due));
      at += text.size();
    }
    if (latencies.size() != kChanges) state.SkipWithError("records missing");
    Report(state, latencies);
    program.Type("\r");
    program.Pump(kPatience, "\x01");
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

// A program with standard input from /dev/null, standard output into a pipe the benchmark reads
// and standard error to /dev/null: a follower or a recorder, as a service runs it.
class PipedChild {
 public:
  explicit PipedChild(std::vector<std::string> argv) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      std::vector<char*> args;
      for (auto& arg : argv) args.push_back(arg.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~PipedChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  bool ok() const { return pid_ > 0 && out_ >= 0; }
  int out() const { return out_; }
  pid_t pid() const { return pid_; }
  // Reads what is there (the pipe is readable); the count of line feeds so far.
  std::size_t Take() {
    char buffer[65536];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n > 0) lines_ += static_cast<std::size_t>(std::count(buffer, buffer + n, '\n'));
    return lines_;
  }
  std::size_t lines() const { return lines_; }
  // Waits until at least `count` lines have come, up to `timeout`.
  bool WaitForLines(std::size_t count, Clock::duration timeout) {
    const auto until = Clock::now() + timeout;
    while (lines_ < count && Clock::now() < until) {
      pollfd entry{out_, POLLIN, 0};
      if (::poll(&entry, 1, 100) == 1) Take();
    }
    return lines_ >= count;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::size_t lines_ = 0;
};

// The voluntary context switches of every thread of a process: each is a wait that ended, a
// wake-up.
std::int64_t Wakeups(pid_t pid) {
  std::int64_t total = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("voluntary_ctxt_switches:")) total += std::stoll(line.substr(24));
    }
  }
  return total;
}

Clock::duration CpuTimeOf(pid_t pid) {
  clockid_t clock;
  timespec ts{};
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &ts) != 0) return {};
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// A recording's first lines as veltrano-record writes them, and its events one second apart
// (seizure and idle in turn, so that each is a change).
constexpr std::string_view kRecordingHead =
    "# veltrano recording\n# port demo\n# date 2026-12-23\n08:00:00.000000 20\n";
std::string RecordingEvent(int k) {
  char text[32];
  std::snprintf(text, sizeof text, "08:%02d:%02d.000000 %s\n", (k + 1) / 60 % 60, (k + 1) % 60,
                k % 2 == 0 ? "A0" : "20");
  return text;
}

constexpr int kAppends = 40;
constexpr auto kAppendGap = 20ms;

// A line appended to a recording, to the first line of output it brings from veltrano-analyze
// --follow (JSON lines), and in the same run from tail -f on the same file: median and 99th
// percentile of 40 appends, 20 ms apart.
void FollowAppendToLine(benchmark::State& state) {
  for (auto _ : state) {
    ScratchDrive drive;
    const std::string file = (drive.base() / "follow.trace").string();
    std::ofstream(file, std::ios::binary) << kRecordingHead;
    PipedChild follower(
        {VELTRANO_ANALYZE_BINARY, "--system", "1", "--format", "jsonl", "--follow", file});
    PipedChild tail({"/usr/bin/tail", "-n", "0", "-f", file});
    if (!follower.ok() || !tail.ok() || !follower.WaitForLines(1, kPatience)) {
      state.SkipWithError("the follower did not start");
      break;
    }
    std::this_thread::sleep_for(200ms);  // tail has opened the file and waits too
    std::vector<double> ours;
    std::vector<double> tails;
    for (int k = 0; k < kAppends; ++k) {
      const std::size_t our_lines = follower.lines();
      const std::size_t tail_lines = tail.lines();
      const auto appended = Clock::now();
      std::ofstream(file, std::ios::binary | std::ios::app) << RecordingEvent(k);
      bool our_done = false;
      bool tail_done = false;
      while (!(our_done && tail_done) && Clock::now() - appended < kPatience) {
        pollfd fds[2] = {{follower.out(), POLLIN, 0}, {tail.out(), POLLIN, 0}};
        if (::poll(fds, 2, 100) <= 0) continue;
        const auto now = Clock::now();
        if ((fds[0].revents & POLLIN) && follower.Take() > our_lines && !our_done) {
          ours.push_back(Microseconds(now - appended));
          our_done = true;
        }
        if ((fds[1].revents & POLLIN) && tail.Take() > tail_lines && !tail_done) {
          tails.push_back(Microseconds(now - appended));
          tail_done = true;
        }
      }
      std::this_thread::sleep_for(kAppendGap);
      // What else the append brought (a finding with the change) is taken before the next.
      for (PipedChild* child : {&follower, &tail}) {
        pollfd entry{child->out(), POLLIN, 0};
        while (::poll(&entry, 1, 0) == 1) child->Take();
      }
    }
    if (ours.size() != kAppends || tails.size() != kAppends) {
      state.SkipWithError("an appended line brought no output");
      break;
    }
    // What the follower waits on purpose: the glitch limit, and the writer's allowance.
    const double decision_us =
        static_cast<double>(analysis::Limits()[analysis::Limit::kGlitch] +
                            analysis::kLiveWriterAllowanceUs);
    for (double& us : ours) us -= decision_us;
    std::sort(ours.begin(), ours.end());
    std::sort(tails.begin(), tails.end());
    auto percentile = [](const std::vector<double>& sorted, int p) {
      return sorted[std::min(sorted.size() - 1, sorted.size() * p / 100)];
    };
    state.counters["decision_us"] = decision_us;
    state.counters["median_us"] = percentile(ours, 50);
    state.counters["p99_us"] = percentile(ours, 99);
    state.counters["tail_median_us"] = percentile(tails, 50);
    state.counters["tail_p99_us"] = percentile(tails, 99);
    state.counters["median_ratio"] = percentile(ours, 50) / percentile(tails, 50);
    state.counters["p99_ratio"] = percentile(ours, 99) / percentile(tails, 99);
  }
}
BENCHMARK(FollowAppendToLine)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

constexpr auto kQuietWindow = 10s;

// What idle programs cost over 10 s, all in the same window, beside sleep (which does not wake
// at all): the recorder without a terminal after its first event's sync, veltrano-analyze
// --follow on a file nobody writes beside tail -f on it, and the demo monitor in a terminal,
// whose wake-ups are counted for each change it records. Counters: wake-ups in the window (the
// voluntary context switches of all threads) and CPU in microseconds.
void QuietWindow(benchmark::State& state) {
  for (auto _ : state) {
    ScratchDrive drive;
    const std::string trace = (drive.base() / "stand.trace").string();
    std::ofstream(trace) << "10:00:00.00 20\n";
    const std::string followed = (drive.base() / "followed.trace").string();
    std::ofstream(followed, std::ios::binary) << kRecordingHead;
    PipedChild sleeper({"/bin/sleep", "60"});
    PipedChild recorder({VELTRANO_RECORD_BINARY, "--port", "replay:" + trace,
                         (drive.base() / "recorded.trace").string()});
    PipedChild follower(
        {VELTRANO_ANALYZE_BINARY, "--system", "1", "--format", "jsonl", "--follow", followed});
    PipedChild tail({"/usr/bin/tail", "-n", "0", "-f", followed});
    TerminalChild demo({VELTRANO_BINARY}, Environment(drive, "demo"));
    if (!sleeper.ok() || !recorder.ok() || !follower.ok() || !tail.ok() || !demo.ok() ||
        !AnswerDialogue(demo)) {
      state.SkipWithError("a program did not start");
      break;
    }
    demo.Pump(1500ms);  // the recorder's first event is synced a second after it came
    struct Measured {
      const char* name;
      pid_t pid;
      std::int64_t wakeups = 0;
      Clock::duration cpu{};
    };
    std::vector<Measured> measured = {{"sleep", sleeper.pid()},
                                      {"record", recorder.pid()},
                                      {"follow", follower.pid()},
                                      {"tail", tail.pid()},
                                      {"demo", 0}};
    for (Measured& m : measured) {
      if (m.pid == 0) continue;
      m.wakeups = Wakeups(m.pid);
      m.cpu = CpuTimeOf(m.pid);
    }
    const std::size_t records_before = std::count(demo.output().begin(), demo.output().end(), '\n');
    const auto demo_cpu_before = demo.CpuTime();
    const std::int64_t demo_wakeups_before = Wakeups(demo.pid());
    const auto start = Clock::now();
    demo.Pump(kQuietWindow);
    const auto wall = Clock::now() - start;
    for (Measured& m : measured) {
      if (m.pid == 0) continue;
      m.wakeups = Wakeups(m.pid) - m.wakeups;
      m.cpu = CpuTimeOf(m.pid) - m.cpu;
      state.counters[std::string(m.name) + "_wakeups"] = static_cast<double>(m.wakeups);
      state.counters[std::string(m.name) + "_cpu_us"] = Microseconds(m.cpu);
    }
    const std::size_t records =
        std::count(demo.output().begin(), demo.output().end(), '\n') - records_before;
    const std::int64_t demo_wakeups = Wakeups(demo.pid()) - demo_wakeups_before;
    state.counters["demo_records"] = static_cast<double>(records);
    state.counters["demo_wakeups_per_change"] =
        records == 0 ? 0.0 : static_cast<double>(demo_wakeups) / static_cast<double>(records);
    state.counters["demo_cpu_us_per_change"] =
        records == 0 ? 0.0 : Microseconds(demo.CpuTime() - demo_cpu_before) / records;
    state.SetIterationTime(std::chrono::duration<double>(wall).count());
    demo.Type("\r");
    demo.Pump(kPatience, "\x01");
  }
}
BENCHMARK(QuietWindow)
    ->Iterations(1)
    ->Repetitions(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The floor of a wake-up a change: a thread that sleeps to each of 10 moments 300 ms apart
// (clock_nanosleep to the moment) beside the process's waiter waiting to the same moments;
// wake-ups a moment (voluntary context switches of the thread), CPU a moment, and how late the
// wake-up came after the moment (the median of the ten).
void WakeupsPerMoment(benchmark::State& state) {
  const bool waiter = state.range(0) != 0;
  constexpr int kMoments = 10;
  constexpr auto kStand = 300ms;
  g_keyboard_attention = 0;
  SetAttentionInputFd(-1);
  for (auto _ : state) {
    rusage before{};
    ::getrusage(RUSAGE_THREAD, &before);
    const auto start = Clock::now();
    std::vector<double> late_us;
    for (int k = 1; k <= kMoments; ++k) {
      const auto moment = start + k * kStand;
      if (waiter) {
        SystemWaiter().WaitUntil(moment);
      } else {
        const auto since = moment.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        timespec at{static_cast<time_t>(seconds.count()),
                    static_cast<long>((since - seconds).count())};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
      }
      late_us.push_back(Microseconds(Clock::now() - moment));
    }
    rusage after{};
    ::getrusage(RUSAGE_THREAD, &after);
    const double cpu_us = (after.ru_utime.tv_sec - before.ru_utime.tv_sec + after.ru_stime.tv_sec -
                           before.ru_stime.tv_sec) *
                              1e6 +
                          (after.ru_utime.tv_usec - before.ru_utime.tv_usec +
                           after.ru_stime.tv_usec - before.ru_stime.tv_usec);
    state.counters["wakeups_per_moment"] =
        static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / kMoments;
    state.counters["cpu_us_per_moment"] = cpu_us / kMoments;
    std::sort(late_us.begin(), late_us.end());
    state.counters["late_us_median"] = late_us[late_us.size() / 2];
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(WakeupsPerMoment)
    ->ArgName("waiter")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrano
