// SPDX-License-Identifier: GPL-3.0-or-later
// E1 spans, each beside its floor in the same run:
// - raw E1 decoding of both directions (a generated span of designed calls, an hour by default:
//   2 x 921.6 MB) against cat of the same two files to /dev/null;
// - SAToP decoding of a capture of both pseudowires (1 ms packets) against reading the same
//   capture with libpcap and touching every octet of every packet.
// Counters: times_real_time (the span's duration over the run's), and peak_growth_kb (the growth
// of the peak resident memory during one run: flat, whatever the length).
#include <benchmark/benchmark.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/resident_memory.h"
#include "doubles/e1_streams.h"
#include "platform/capture/pcap_module.h"
#include "sources/span_source.h"

namespace veltrano {
namespace {

using e1::Direction;

// 10 s of the designed calls (a whole number of multiframes), repeated to the length asked.
constexpr std::int64_t kPieceFrames = 10 * 8000;

std::string ScratchPath(const std::string& name) {
  return "/tmp/veltrano-span-bench-" + std::to_string(::getpid()) + "-" + name;
}

struct RawSpan {
  std::string forward, backward;
};

const RawSpan& RawFiles(std::int64_t minutes) {
  static std::vector<std::pair<std::int64_t, RawSpan>> made;
  for (const auto& [m, files] : made) {
    if (m == minutes) return files;
  }
  RawSpan files{ScratchPath(std::to_string(minutes) + "m-forward.e1"),
                ScratchPath(std::to_string(minutes) + "m-backward.e1")};
  const auto courses = e1_streams::DesignedCalls();
  for (const auto& [direction, path] : {std::pair{Direction::kForward, files.forward},
                                        std::pair{Direction::kBackward, files.backward}}) {
    const auto piece = e1_streams::BuildDirection(courses, direction, kPieceFrames);
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t i = 0; i < minutes * 6; ++i) {
      out.write(reinterpret_cast<const char*>(piece.data()),
                static_cast<std::streamsize>(piece.size()));
    }
  }
  made.emplace_back(minutes, files);
  static const bool cleanup = [] {
    std::atexit([] {
      for (const auto& [m, f] : made) {
        ::unlink(f.forward.c_str());
        ::unlink(f.backward.c_str());
      }
    });
    return true;
  }();
  (void)cleanup;
  return made.back().second;
}

const std::string& CaptureFile(std::int64_t minutes) {
  static std::vector<std::pair<std::int64_t, std::string>> made;
  for (const auto& [m, path] : made) {
    if (m == minutes) return path;
  }
  const std::string path = ScratchPath(std::to_string(minutes) + "m.pcap");
  const auto courses = e1_streams::DesignedCalls();
  const auto forward =
      e1_streams::BuildDirection(courses, Direction::kForward, minutes * 60 * 8000);
  const auto backward =
      e1_streams::BuildDirection(courses, Direction::kBackward, minutes * 60 * 8000);
  std::ofstream(path, std::ios::binary)
      << e1_streams::BuildSatopPcap(forward, backward, {.start_us = 1'798'106'400'000'000});
  made.emplace_back(minutes, path);
  static const bool cleanup = [] {
    std::atexit([] {
      for (const auto& [m, p] : made) ::unlink(p.c_str());
    });
    return true;
  }();
  (void)cleanup;
  return made.back().second;
}

void Decode(benchmark::State& state, const std::string& value, double span_seconds) {
  LinuxOctetFileOpener files;
  CaptureOpener& captures = SystemCaptureOpener();
  std::int64_t peak_growth = 0;
  std::size_t events = 0;
  for (auto _ : state) {
    ResetPeak();
    const std::int64_t before = ResidentKilobytes("VmRSS:");
    try {
      auto source = OpenSpanSource(ParseSpanSetting(value, "bench"), value, {files, captures});
      std::vector<Observation> batch;
      events = 0;
      bool more = true;
      while (more) {
        more = source->Read(batch);
        events += batch.size();
        batch.clear();
      }
    } catch (const SettingsError& error) {
      state.SkipWithError(error.what());
      break;
    }
    peak_growth = std::max(peak_growth, ResidentKilobytes("VmHWM:") - before);
  }
  state.counters["events"] = static_cast<double>(events);
  state.counters["peak_growth_kb"] = static_cast<double>(peak_growth);
  state.counters["times_real_time"] = benchmark::Counter(
      span_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_E1RawDecode(benchmark::State& state) {
  const RawSpan& files = RawFiles(state.range(0));
  Decode(state, "e1raw:" + files.forward + "," + files.backward + ",start=2026-12-24T10:00:00",
         static_cast<double>(state.range(0)) * 60);
}

void BM_E1RawCatFloor(benchmark::State& state) {
  const RawSpan& files = RawFiles(state.range(0));
  const std::string command = "cat '" + files.forward + "' '" + files.backward + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
  }
  state.counters["times_real_time"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * 60 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void BM_SatopDecode(benchmark::State& state) {
  Decode(state, "satop:" + CaptureFile(state.range(0)), static_cast<double>(state.range(0)) * 60);
}

// The floor: libpcap's reading of the same capture, every octet of every packet touched.
void BM_SatopLibpcapFloor(benchmark::State& state) {
  const std::string& path = CaptureFile(state.range(0));
  std::uint64_t sum = 0;
  for (auto _ : state) {
    std::array<char, PCAP_ERRBUF_SIZE> error{};
    pcap_t* handle = pcap_open_offline(path.c_str(), error.data());
    if (handle == nullptr) {
      state.SkipWithError(error.data());
      break;
    }
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(handle, &header, &data) == 1) {
      for (bpf_u_int32 i = 0; i < header->caplen; ++i) sum += data[i];
    }
    pcap_close(handle);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["times_real_time"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * 60 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

// Minutes of span: an hour (the figure named), and a tenth of it to show the memory flat.
BENCHMARK(BM_E1RawDecode)->Arg(6)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_E1RawCatFloor)->Arg(6)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SatopDecode)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SatopLibpcapFloor)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace veltrano
