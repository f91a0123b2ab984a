// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-serve's figures, each beside its floor in the same run:
//
// - ServeChangeToEvent: a change appended to a followed recording until it arrives on /events
//   of the real program (median, p99 of 200 changes); the floor is a bare inotify reader that
//   wakes on the same write and reads the line.
// - ServeIdleCpu: the real program following 100 trunks that stand still, its CPU time (its
//   process CPU clock, read from outside) over 2 s as a share of the window; the floor is 1 %.
// - ServeMetrics: GET /metrics of 1000 trunks, and GET of a static body of the same size from the
//   same HTTP service (the page route serving those bytes); the figure is the ratio, at most 2.
//   metrics:2 has a trunk change before each scrape (what a scrape costs when a trunk has moved
//   since the last one: its series serialised again, the others' kept). The client counts the
//   body's bytes and lets them go.
// - ServeMemoryOverADay: a trunk fed a simulated day of calls (one every 90 s); the heap it holds
//   (the heap in use less that before the trunk was made) after the first 400 calls (the event
//   ring full) and at the end of the day.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench_tools.h"
#include "apps/serve/board.h"
#include "apps/serve/http_service.h"
#include "apps/serve/serve_fixture.h"

extern char** environ;

namespace veltrano::serve {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kChanges = 200;
constexpr auto kBetweenChanges = 2ms;
constexpr auto kPatience = 10s;
constexpr auto kIdleWindow = 2s;
constexpr int kIdleTrunks = 100;
constexpr int kMetricsTrunks = 1000;
constexpr int kCallsADay = 960;   // one every 90 s
constexpr int kCallsEarly = 400;  // the event ring full by then
constexpr int kCallSpacingMs = 90'000;

constexpr std::string_view kHeader = "# veltrano recording\n# port demo\n# date 2026-12-24\n";

using bench::Microseconds;
using Scratch = bench::ScratchFolder;

// The real program, its standard error read until it says where it serves.
class ServeProcess {
 public:
  explicit ServeProcess(const std::vector<std::string>& paths) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = {VELTRANO_SERVE_BINARY, "--system", "1", "--listen",
                                     "127.0.0.1:0"};
    args.insert(args.end(), paths.begin(), paths.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    std::string said;
    const std::regex where(R"(on http://127\.0\.0\.1:(\d+)/)");
    std::smatch match;
    char buffer[256];
    while (!std::regex_search(said, match, where)) {
      const ssize_t got = ::read(err[0], buffer, sizeof buffer);
      if (got <= 0) break;
      said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(err[0]);
    if (!match.empty()) port_ = std::stoi(match[1]);
  }
  ~ServeProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  Clock::duration Cpu() const {
    clockid_t clock;
    timespec ts{};
    if (::clock_getcpuclockid(pid_, &clock) != 0 || ::clock_gettime(clock, &ts) != 0) return {};
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Arrivals of changes, as a reader stamps them.
class Arrivals {
 public:
  void Arrived(int count = 1) {
    const auto now = Clock::now();
    {
      const std::lock_guard lock(mutex_);
      for (int i = 0; i < count; ++i) times_.push_back(now);
    }
    more_.notify_all();
  }
  std::optional<Clock::time_point> Wait(std::size_t index) {
    std::unique_lock lock(mutex_);
    if (!more_.wait_for(lock, kPatience, [&] { return times_.size() > index; })) return {};
    return times_[index];
  }

 private:
  std::mutex mutex_;
  std::condition_variable more_;
  std::vector<Clock::time_point> times_;
};

void Append(const std::filesystem::path& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

std::string ChangeLine(int k) {
  char line[40];
  std::snprintf(line, sizeof line, "10:%02d:%02d.%06d %s\n", 1 + k / 6000, k / 100 % 60,
                k % 100 * 10'000, k % 2 == 0 ? "A0" : "20");
  return line;
}

enum class Reader { kInotify, kServe };

void ServeChangeToEvent(benchmark::State& state) {
  const auto reader = static_cast<Reader>(state.range(0));
  for (auto _ : state) {
    Scratch scratch;
    const auto file = scratch.base() / "trunk.trace";
    std::ofstream(file) << kHeader << "10:00:00.000000 20\n";
    Arrivals arrivals;
    std::atomic<bool> done{false};
    std::unique_ptr<ServeProcess> serve;
    std::unique_ptr<httplib::Client> client;
    std::thread listener;
    int inotify = -1;
    if (reader == Reader::kServe) {
      serve = std::make_unique<ServeProcess>(std::vector<std::string>{file.string()});
      if (serve->port() == 0) {
        state.SkipWithError("veltrano-serve did not start");
        break;
      }
      client = std::make_unique<httplib::Client>("127.0.0.1", serve->port());
      client->set_read_timeout(30, 0);
      listener = std::thread([&] {
        std::string pending;
        client->Get("/events", [&](const char* data, std::size_t length) {
          pending.append(data, length);
          int found = 0;
          for (std::size_t at; (at = pending.find("event: change\n")) != std::string::npos;) {
            ++found;
            pending.erase(0, at + 14);
          }
          if (found > 0) arrivals.Arrived(found);
          return !done;
        });
      });
    } else {
      inotify = ::inotify_init1(IN_CLOEXEC);
      ::inotify_add_watch(inotify, file.c_str(), IN_MODIFY);
      listener = std::thread([&, fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC)] {
        off_t offset = static_cast<off_t>(std::filesystem::file_size(file));
        char events[4096];
        char bytes[4096];
        while (!done) {
          if (::read(inotify, events, sizeof events) <= 0) break;
          for (ssize_t got; (got = ::pread(fd, bytes, sizeof bytes, offset)) > 0;) {
            offset += got;
            arrivals.Arrived(static_cast<int>(std::count(bytes, bytes + got, '\n')));
          }
        }
        ::close(fd);
      });
    }
    // The first change opens the way (the stream is surely open once it has come).
    std::size_t seen = 0;
    for (; seen < 1; ++seen) {
      std::this_thread::sleep_for(200ms);
      Append(file, ChangeLine(0));
      if (!arrivals.Wait(seen)) break;
    }
    std::vector<double> latencies;
    for (int k = 1; k <= kChanges && seen > 0; ++k, ++seen) {
      std::this_thread::sleep_for(kBetweenChanges);
      const auto written = Clock::now();
      Append(file, ChangeLine(k));
      const auto arrived = arrivals.Wait(seen);
      if (!arrived) {
        state.SkipWithError("a change did not arrive");
        break;
      }
      latencies.push_back(Microseconds(*arrived - written));
    }
    done = true;
    if (reader == Reader::kServe) {
      Append(file, ChangeLine(kChanges + 1));  // wakes the stream so that it sees `done`
      client->stop();
    } else {
      Append(file, "\n");
    }
    listener.join();
    if (inotify >= 0) ::close(inotify);
    bench::ReportLatencies(state, latencies, "changes");
  }
}
BENCHMARK(ServeChangeToEvent)
    ->ArgName("serve")
    ->Arg(static_cast<int>(Reader::kInotify))
    ->Arg(static_cast<int>(Reader::kServe))
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

void ServeIdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    Scratch scratch;
    for (int t = 0; t < kIdleTrunks; ++t) {
      const auto folder = scratch.base() / "trunks" / ("ch" + std::to_string(t));
      std::filesystem::create_directories(folder);
      std::ofstream(folder / "2026-12-24.trace") << testing::kR2Call;
    }
    ServeProcess serve({(scratch.base() / "trunks").string()});
    if (serve.port() == 0) {
      state.SkipWithError("veltrano-serve did not start");
      break;
    }
    std::this_thread::sleep_for(200ms);  // the day files read, the service at rest
    const auto cpu_before = serve.Cpu();
    const auto start = Clock::now();
    std::this_thread::sleep_for(kIdleWindow);
    const auto wall = Clock::now() - start;
    const auto cpu = serve.Cpu() - cpu_before;
    state.SetIterationTime(std::chrono::duration<double>(wall).count());
    state.counters["cpu_pct"] = 100.0 * std::chrono::duration<double>(cpu).count() /
                                std::chrono::duration<double>(wall).count();
    state.counters["cpu_us"] = Microseconds(cpu);
    state.counters["floor_pct"] = 1.0;
    state.counters["trunks"] = kIdleTrunks;
  }
}
BENCHMARK(ServeIdleCpu)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 1000 trunks, each having had the designed call.
class MetricsBoard {
 public:
  MetricsBoard() {
    const std::lock_guard lock(board.mutex());
    for (int t = 0; t < kMetricsTrunks; ++t) {
      LiveTrunk& trunk = board.Add("ch" + std::to_string(t), "ch", 1);
      trunk.BeginFile("2026-12-24.trace");
      trunk.Take(testing::kR2Call);
    }
  }
  Board board{analysis::Limits(), testing::UtcSeconds};
};

enum class Body { kStatic, kMetrics, kMetricsAfterChange };

void ServeMetrics(benchmark::State& state) {
  static MetricsBoard* const metrics = new MetricsBoard;
  const auto body = static_cast<Body>(state.range(0));
  const std::string text = metrics->board.MetricsText();
  // The floor serves the same number of bytes as they are, through the same service.
  HttpService service(metrics->board, body == Body::kStatic ? text : std::string("-"));
  if (!service.Bind("127.0.0.1", 0)) {
    state.SkipWithError("cannot listen");
    return;
  }
  std::thread serving([&] { service.Run(); });
  httplib::Client client("127.0.0.1", service.port());
  client.set_keep_alive(true);
  const std::string path = body == Body::kStatic ? "/" : "/metrics";
  while (!client.Get("/healthz")) std::this_thread::sleep_for(1ms);
  std::size_t bytes = 0;
  int change = 0;
  for (auto _ : state) {
    if (body == Body::kMetricsAfterChange) {
      // A change of one trunk between two scrapes: the exposition is made anew.
      const std::lock_guard lock(metrics->board.mutex());
      metrics->board.Find("ch0")->Take(change++ % 2 == 0 ? "15:01:00.000000 A0\n"
                                                         : "15:01:00.000000 20\n");
    }
    // The body counted and let go, as curl -o /dev/null takes it: the client's own storing of
    // it is no part of what the service costs.
    std::size_t received = 0;
    const auto res = client.Get(path, [&](const char*, std::size_t length) {
      received += length;
      return true;
    });
    if (!res || res->status != 200) {
      state.SkipWithError("no answer");
      break;
    }
    bytes = received;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["series_lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
  service.Stop();
  serving.join();
}
BENCHMARK(ServeMetrics)
    ->ArgName("metrics")
    ->Arg(static_cast<int>(Body::kStatic))
    ->Arg(static_cast<int>(Body::kMetrics))
    ->Arg(static_cast<int>(Body::kMetricsAfterChange))
    ->Unit(benchmark::kMillisecond);

// A day of calls: one every 90 s, each the designed call moved to its time.
void ServeMemoryOverADay(benchmark::State& state) {
  for (auto _ : state) {
    // The heap the trunk holds, apart from what the process held before it.
    const std::size_t start = mallinfo2().uordblks;
    Board board{analysis::Limits(), testing::UtcSeconds};
    std::lock_guard lock(board.mutex());
    LiveTrunk& trunk = board.Add("ch01", "ch01", 1);
    trunk.BeginFile("2026-12-24.trace");
    trunk.Take(kHeader);
    const std::string call(testing::kR2Call.substr(testing::kR2Call.find("14:58:46")));
    std::size_t early = 0;
    for (int c = 0; c < kCallsADay; ++c) {
      // The call's 13 changes (76 s of them), shifted to start at c * 90 s.
      std::string text;
      const int base_ms = c * kCallSpacingMs;
      int k = 0;
      for (std::size_t at = 0; at < call.size(); ++k) {
        const std::size_t end = call.find('\n', at);
        const std::string line = call.substr(at, end - at);
        at = end + 1;
        const int h = std::stoi(line.substr(0, 2)), m = std::stoi(line.substr(3, 2));
        const double s = std::stod(line.substr(6, 9));
        const int ms = base_ms + static_cast<int>(((h * 60 + m) * 60 + s - 53'926.0) * 1000.0);
        char stamped[40];
        std::snprintf(stamped, sizeof stamped, "%02d:%02d:%02d.%06d %s\n", ms / 3'600'000,
                      ms / 60'000 % 60, ms / 1000 % 60, ms % 1000 * 1000, line.substr(16).c_str());
        text += stamped;
      }
      trunk.Take(text);
      if (c + 1 == kCallsEarly) early = mallinfo2().uordblks;
    }
    const std::size_t end = mallinfo2().uordblks;
    state.counters["heap_early_kib"] = static_cast<double>(early - start) / 1024;
    state.counters["heap_end_kib"] = static_cast<double>(end - start) / 1024;
    state.counters["calls"] = trunk.State()["calls"].get<double>();
  }
}
BENCHMARK(ServeMemoryOverADay)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrano::serve
