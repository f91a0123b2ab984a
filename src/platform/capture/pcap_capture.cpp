// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/capture/pcap_capture.h"

#include <fcntl.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace veltrano {
namespace {

// Reads packets through libpcap and presents a saved file and a live interface as one packet
// source. An opener either returns a source that owns its ready handle or throws CaptureError.
// Next then yields one packet per call. A live source waits a bounded time and may report idle,
// while a file runs on to its end.
constexpr int kSnapLength = 65535;

class PcapCapture : public PacketCapture {
 public:
  PcapCapture(pcap_t* handle, std::string name, bool live)
      : handle_(handle), name_(std::move(name)), live_(live) {}
  ~PcapCapture() override { pcap_close(handle_); }
  // The destructor closes the handle, so a copy would close it twice.
  PcapCapture(const PcapCapture&) = delete;
  PcapCapture& operator=(const PcapCapture&) = delete;

  int link_type() const override { return pcap_datalink(handle_); }

  Status Next(CapturedPacket& packet) override {
    if (live_) {
      pollfd watch{pcap_get_selectable_fd(handle_), POLLIN, 0};
      // A zero from poll means the period passed with nothing to read. Without a selectable
      // descriptor (-1) the wait is skipped and the read is tried directly.
      if (watch.fd >= 0 && poll(&watch, 1, kLiveCapturePeriodMs) == 0) return Status::kIdle;
    }
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    const int result = pcap_next_ex(handle_, &header, &data);
    if (result == 1) {
      // Both openers leave the stamps in microseconds, so 2 s and 500000 us give 2500000.
      packet.time_us =
          static_cast<std::int64_t>(header->ts.tv_sec) * 1'000'000 + header->ts.tv_usec;
      // The span covers caplen, the octets really held: a 1500-octet packet stored as 96 gives 96.
      // It points into libpcap's buffer, hence its short life.
      packet.bytes = std::span<const std::uint8_t>(data, header->caplen);
      return Status::kPacket;
    }
    if (result == 0) return Status::kIdle;
    // For a file, this code is libpcap's end-of-file result, not a failure.
    if (result == PCAP_ERROR_BREAK) return Status::kEnd;
    throw CaptureError(name_ + ": " + pcap_geterr(handle_));
  }

 private:
  pcap_t* handle_;
  std::string name_;
  bool live_;
};

}  // namespace

std::unique_ptr<PacketCapture> PcapCaptureOpener::OpenFile(const std::string& path) {
  std::array<char, PCAP_ERRBUF_SIZE> error{};
  pcap_t* handle = pcap_open_offline_with_tstamp_precision(
      path.c_str(), PCAP_TSTAMP_PRECISION_MICRO, error.data());
  if (handle == nullptr) throw CaptureError(path + ": not a readable capture: " + error.data());
  return std::make_unique<PcapCapture>(handle, path, false);
}

std::unique_ptr<PacketCapture> PcapCaptureOpener::OpenLive(const std::string& interface,
                                                           const std::string& filter) {
  std::array<char, PCAP_ERRBUF_SIZE> error{};
  pcap_t* handle = pcap_create(interface.c_str(), error.data());
  if (handle == nullptr) throw CaptureError("interface " + interface + ": " + error.data());
  // These three settings take effect only if made before activation.
  pcap_set_snaplen(handle, kSnapLength);
  pcap_set_immediate_mode(handle, 0);
  pcap_set_timeout(handle, kLiveGatherMs);
  const int activated = pcap_activate(handle);
  // Positive results are warnings, and the capture goes on.
  if (activated < 0) {
    std::string reason = pcap_geterr(handle);
    if (activated == PCAP_ERROR_PERM_DENIED) {
      reason = "no permission to capture (run as root or give the program CAP_NET_RAW)";
    } else if (activated == PCAP_ERROR_NO_SUCH_DEVICE) {
      reason = "no such interface";
    }
    // The reason was copied first, because pcap_geterr's text lives in the handle.
    pcap_close(handle);
    throw CaptureError("interface " + interface + ": " + reason);
  }
  // Zeroed, so pcap_freecode has nothing to free if compiling fails.
  bpf_program program{};
  if (pcap_compile(handle, &program, filter.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0 ||
      pcap_setfilter(handle, &program) != 0) {
    std::string reason = pcap_geterr(handle);
    pcap_freecode(&program);
    pcap_close(handle);
    throw CaptureError("interface " + interface + ": filter \"" + filter + "\": " + reason);
  }
  pcap_freecode(&program);
  pcap_setnonblock(handle, 1, error.data());
  return std::make_unique<PcapCapture>(handle, "interface " + interface, true);
}

}  // namespace veltrano
