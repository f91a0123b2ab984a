// SPDX-License-Identifier: GPL-3.0-or-later
// A live span idling while its packets arrive, beside its floor in the same run: the real
// recorder on satop-live: (veltrano-record --port satop-live:vb,fwd=...,bwd=...) inside a
// network namespace, one end of a veth pair, while tcpreplay sends an idle span's capture (1 ms
// packets, 1000 a second per direction) into the other end in real time. The floor is a bare
// receiver of the same packets at the same time on the same interface: libpcap opened as the
// live source opens it (immediate mode, the same filter), a poll and pcap_next_ex a packet, every
// octet touched. Both processes' CPU time is read from outside over 3 s in the middle of the
// 5 s of sending.
// Counters: recorder_cpu_pct and floor_cpu_pct (% of a core), and the packets a second per
// direction that the floor received (1000 when tcpreplay kept its pace). Root only (a network
// namespace, a raw socket) with ip (iproute2) and tcpreplay: skipped otherwise.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "bench/bench_tools.h"
#include "doubles/e1_streams.h"
#include "platform/capture/pcap_capture.h"

namespace veltrano {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kSendSeconds = 5;
// The part of the sending measured.
constexpr auto kWindowStart = 1s;
constexpr auto kWindow = 3s;
constexpr std::uint16_t kForwardPort = 50000;
constexpr std::uint16_t kBackwardPort = 50002;
// The filter the live source builds from the ports.
constexpr const char* kFilter = "udp and (dst port 50000 or dst port 50002)";

Clock::duration CpuTimeOf(pid_t pid) {
  clockid_t clock;
  timespec ts{};
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &ts) != 0) return {};
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// A network namespace with a veth pair va-vb in it, up; removed at the end.
class Namespace {
 public:
  Namespace() : name_("veltrano-bench-" + std::to_string(::getpid())) {
    ok_ = Run("ip netns add " + name_ + " 2>/dev/null");
    ok_ = ok_ && Run("ip -n " + name_ + " link add va type veth peer name vb && ip -n " + name_ +
                     " link set va up && ip -n " + name_ + " link set vb up");
  }
  ~Namespace() { Run("ip netns del " + name_ + " 2>/dev/null"); }
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  std::string Exec(const std::string& command) const {
    return "ip netns exec " + name_ + " " + command;
  }

 private:
  std::string name_;
  bool ok_ = false;
};

// A child process, killed and waited for at the end.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

// The floor, in a child in the namespace: "r" on `result` once it captures, then on every byte
// that comes on `control` the packets received so far (8 octets); ends when `control` closes.
[[noreturn]] void BareReceiver(const std::string& ns, int control, int result) {
  const int netns = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (netns < 0 || ::setns(netns, CLONE_NEWNET) != 0) ::_exit(1);
  std::array<char, PCAP_ERRBUF_SIZE> error{};
  pcap_t* handle = pcap_create("vb", error.data());
  if (handle == nullptr) ::_exit(1);
  pcap_set_snaplen(handle, 65535);
  pcap_set_immediate_mode(handle, 0);
  pcap_set_timeout(handle, kLiveGatherMs);
  bpf_program program{};
  if (pcap_activate(handle) < 0 ||
      pcap_compile(handle, &program, kFilter, 1, PCAP_NETMASK_UNKNOWN) != 0 ||
      pcap_setfilter(handle, &program) != 0) {
    ::_exit(1);
  }
  pcap_setnonblock(handle, 1, error.data());
  if (::write(result, "r", 1) != 1) ::_exit(1);
  std::uint64_t packets = 0;
  std::uint64_t sum = 0;
  pollfd watch[2] = {{pcap_get_selectable_fd(handle), POLLIN, 0}, {control, POLLIN, 0}};
  while (true) {
    if (::poll(watch, 2, 100) <= 0) continue;
    if (watch[1].revents != 0) {
      char byte;
      if (::read(control, &byte, 1) != 1) {
        benchmark::DoNotOptimize(sum);
        ::_exit(0);
      }
      if (::write(result, &packets, sizeof packets) != sizeof packets) ::_exit(1);
    }
    if (watch[0].revents == 0) continue;
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(handle, &header, &data) == 1) {
      ++packets;
      for (bpf_u_int32 i = 0; i < header->caplen; ++i) sum += data[i];
    }
  }
}

void BM_LiveSpanIdle(benchmark::State& state) {
  if (::geteuid() != 0) {
    state.SkipWithError("needs root (a network namespace and a raw socket)");
    return;
  }
  if (!Run("command -v tcpreplay >/dev/null && command -v ip >/dev/null")) {
    state.SkipWithError("needs tcpreplay and ip (iproute2)");
    return;
  }
  const Namespace ns;
  if (!ns.ok()) {
    state.SkipWithError("no network namespace with a veth pair can be made here");
    return;
  }
  const bench::ScratchFolder scratch;
  const auto capture = scratch.base() / "idle.pcap";
  {
    const auto forward =
        e1_streams::BuildDirection({}, e1::Direction::kForward, kSendSeconds * 8000);
    const auto backward =
        e1_streams::BuildDirection({}, e1::Direction::kBackward, kSendSeconds * 8000);
    e1_streams::SatopDesign design{.start_us = 1'798'106'400'000'000};
    design.forward.port = kForwardPort;
    design.backward.port = kBackwardPort;
    std::ofstream(capture, std::ios::binary)
        << e1_streams::BuildSatopPcap(forward, backward, design);
  }
  const auto folder = scratch.base() / "span";
  std::filesystem::create_directories(folder);

  // The floor first, then the recorder, both capturing before anything is sent.
  int control[2], result[2];
  if (::pipe2(control, O_CLOEXEC) != 0 || ::pipe2(result, O_CLOEXEC) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  const pid_t receiver_pid = ::fork();
  if (receiver_pid == 0) BareReceiver(ns.name(), control[0], result[1]);
  ::close(control[0]);
  ::close(result[1]);
  const Child receiver(receiver_pid);
  char ready = 0;
  if (::read(result[0], &ready, 1) != 1 || ready != 'r') {
    state.SkipWithError("the bare receiver could not capture on the veth pair");
    return;
  }
  const std::string record =
      ns.Exec(std::string("'") + VELTRANO_RECORD_BINARY +
              "' --port satop-live:vb,fwd=" + std::to_string(kForwardPort) +
              ",bwd=" + std::to_string(kBackwardPort) + " '" + folder.string() + "' 2>/dev/null");
  const pid_t recorder_pid = ::fork();
  if (recorder_pid == 0) {
    // ip netns exec becomes the recorder (same process), so its CPU is the recorder's.
    ::execl("/bin/sh", "sh", "-c", ("exec " + record).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const Child recorder(recorder_pid);
  for (int i = 0; i < 200 && !std::filesystem::exists(folder / "span.events"); ++i) {
    std::this_thread::sleep_for(25ms);
  }
  if (!std::filesystem::exists(folder / "span.events")) {
    state.SkipWithError("the recorder did not start on the live source");
    return;
  }
  auto floor_packets = [&]() -> std::optional<std::uint64_t> {
    std::uint64_t packets = 0;
    if (::write(control[1], "c", 1) != 1 ||
        ::read(result[0], &packets, sizeof packets) != sizeof packets) {
      return std::nullopt;
    }
    return packets;
  };

  const std::string send = ns.Exec("tcpreplay -q -i va '" + capture.string() + "' >/dev/null");
  double recorder_pct = 0, floor_pct = 0, per_second = 0;
  for (auto _ : state) {
    // The window: the middle of the sending, the flow steady (tcpreplay's start and end outside).
    bool sent = false;
    std::thread sender([&] { sent = Run(send); });
    std::this_thread::sleep_for(kWindowStart);
    const auto packets_before = floor_packets();
    const auto recorder_before = CpuTimeOf(recorder.pid());
    const auto floor_before = CpuTimeOf(receiver.pid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(kWindow);
    const auto recorder_cpu = CpuTimeOf(recorder.pid()) - recorder_before;
    const auto floor_cpu = CpuTimeOf(receiver.pid()) - floor_before;
    const auto packets_after = floor_packets();
    const auto wall = Clock::now() - start;
    sender.join();
    if (!sent) {
      state.SkipWithError("tcpreplay failed");
      break;
    }
    if (!packets_before || !packets_after) {
      state.SkipWithError("the bare receiver stopped");
      break;
    }
    const double seconds = std::chrono::duration<double>(wall).count();
    state.SetIterationTime(seconds);
    recorder_pct = 100.0 * std::chrono::duration<double>(recorder_cpu).count() / seconds;
    floor_pct = 100.0 * std::chrono::duration<double>(floor_cpu).count() / seconds;
    per_second = static_cast<double>(*packets_after - *packets_before) / 2 / seconds;
  }
  ::close(control[1]);
  ::close(result[0]);
  state.counters["recorder_cpu_pct"] = recorder_pct;
  state.counters["floor_cpu_pct"] = floor_pct;
  state.counters["packets_per_s_per_direction"] = per_second;
}

BENCHMARK(BM_LiveSpanIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrano
