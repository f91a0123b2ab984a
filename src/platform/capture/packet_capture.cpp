// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/capture/packet_capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace veltrano {
namespace {

constexpr std::array<std::uint32_t, 4> kPcapMagics = {0xA1B2C3D4, 0xD4C3B2A1, 0xA1B23C4D,
                                                      0x4D3CB2A1};
constexpr std::uint32_t kPcapngMagic = 0x0A0D0D0A;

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

}  // namespace veltrano
