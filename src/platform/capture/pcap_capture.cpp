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

constexpr std::array<std::uint32_t, 4> kPcapMagics = {0xA1B2C3D4, 0xD4C3B2A1, 0xA1B23C4D,
                                                      0x4D3CB2A1};
constexpr std::uint32_t kPcapngMagic = 0x0A0D0D0A;
constexpr int kSnapLength = 65535;

class PcapCapture : public PacketCapture {
 public:
  PcapCapture(pcap_t* handle, std::string name, bool live)
      : handle_(handle), name_(std::move(name)), live_(live) {}
  ~PcapCapture() override { pcap_close(handle_); }
  PcapCapture(const PcapCapture&) = delete;
  PcapCapture& operator=(const PcapCapture&) = delete;

  int link_type() const override { return pcap_datalink(handle_); }

  Status Next(CapturedPacket& packet) override {
    if (live_) {
      pollfd watch{pcap_get_selectable_fd(handle_), POLLIN, 0};
      if (watch.fd >= 0 && poll(&watch, 1, kLiveCapturePeriodMs) == 0) return Status::kIdle;
    }
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    const int result = pcap_next_ex(handle_, &header, &data);
    if (result == 1) {
      packet.time_us =
          static_cast<std::int64_t>(header->ts.tv_sec) * 1'000'000 + header->ts.tv_usec;
      packet.bytes = std::span<const std::uint8_t>(data, header->caplen);
      return Status::kPacket;
    }
    if (result == 0) return Status::kIdle;
    if (result == PCAP_ERROR_BREAK) return Status::kEnd;
    throw CaptureError(name_ + ": " + pcap_geterr(handle_));
  }

 private:
  pcap_t* handle_;
  std::string name_;
  bool live_;
};

}  // namespace

bool IsCaptureMagic(std::span<const std::uint8_t> first) {
  if (first.size() < 4) return false;
  const std::uint32_t little =
      first[0] | (first[1] << 8) | (first[2] << 16) | (static_cast<std::uint32_t>(first[3]) << 24);
  for (const std::uint32_t magic : kPcapMagics) {
    if (little == magic) return true;
  }
  return little == kPcapngMagic;
}

bool FileBeginsAsCapture(const std::string& path) {
  // Only a regular file is looked at: opening a FIFO must not wait for a writer, and a device
  // is no capture.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  std::array<std::uint8_t, 4> first{};
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const bool read =
      regular && ::read(fd, first.data(), first.size()) == static_cast<ssize_t>(first.size());
  ::close(fd);
  return read && IsCaptureMagic(first);
}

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
  pcap_set_snaplen(handle, kSnapLength);
  pcap_set_immediate_mode(handle, 1);
  pcap_set_timeout(handle, kLiveCapturePeriodMs);
  const int activated = pcap_activate(handle);
  if (activated < 0) {
    std::string reason = pcap_geterr(handle);
    if (activated == PCAP_ERROR_PERM_DENIED) {
      reason = "no permission to capture (run as root or give the program CAP_NET_RAW)";
    } else if (activated == PCAP_ERROR_NO_SUCH_DEVICE) {
      reason = "no such interface";
    }
    pcap_close(handle);
    throw CaptureError("interface " + interface + ": " + reason);
  }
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
