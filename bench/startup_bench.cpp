// SPDX-License-Identifier: GPL-3.0-or-later
// How long a program takes to start and answer --version, from its spawn to its exit, beside a
// C++ hello world built with the same flags: 100 starts of each, taken in turn so that the
// machine's moods fall on all alike, and the median of each. Counters: hello_us, analyze_us,
// record_us, and each program's ratio to hello.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace veltrano {
namespace {

constexpr int kStarts = 100;

// Microseconds from the spawn to the exit; a negative number when it could not be spawned.
double TimeOneStart(const posix_spawn_file_actions_t& actions, std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  const auto begun = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begun)
      .count();
}

void StartUp(benchmark::State& state) {
  struct Program {
    const char* name;
    std::vector<std::string> argv;
    std::vector<double> starts = {};
  };
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    std::vector<Program> programs = {{"hello", {VELTRANO_HELLO_BINARY}},
                                     {"analyze", {VELTRANO_ANALYZE_BINARY, "--version"}},
                                     {"record", {VELTRANO_RECORD_BINARY, "--version"}}};
    for (int k = 0; k < kStarts; ++k) {
      for (Program& program : programs)
        program.starts.push_back(TimeOneStart(actions, program.argv));
    }
    double hello = 0;
    for (Program& program : programs) {
      std::sort(program.starts.begin(), program.starts.end());
      if (program.starts.front() < 0) state.SkipWithError("a program could not be started");
      const double median = program.starts[program.starts.size() / 2];
      if (hello == 0) hello = median;
      state.counters[std::string(program.name) + "_us"] = median;
      if (program.name != std::string("hello")) {
        state.counters[std::string(program.name) + "_ratio"] = median / hello;
      }
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(StartUp)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrano
