// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-ins for the files and captures of an E1 span: raw files held in memory, and captures
// read from the bytes of a classic pcap file (as the E1 stream generator writes them).
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/packet_capture.h"
#include "sources/span_source.h"

namespace veltrano {

class MemoryOctetFiles : public OctetFileOpener {
 public:
  struct File {
    std::vector<std::uint8_t> octets;
    std::int64_t modified_us = 0;
  };
  std::map<std::string, File> files;

  std::unique_ptr<OctetFile> Open(const std::string& path) override {
    auto found = files.find(path);
    if (found == files.end()) throw InputError(path + ": cannot open: No such file or directory");
    return std::make_unique<Reader>(found->second);
  }

 private:
  class Reader : public OctetFile {
   public:
    explicit Reader(const File& file) : file_(file) {}
    std::size_t Read(std::span<std::uint8_t> octets) override {
      const std::size_t n = std::min(octets.size(), file_.octets.size() - at_);
      if (n > 0) std::memcpy(octets.data(), file_.octets.data() + at_, n);
      at_ += n;
      return n;
    }
    std::int64_t size() const override { return static_cast<std::int64_t>(file_.octets.size()); }
    std::int64_t modified_us() const override { return file_.modified_us; }

   private:
    const File& file_;
    std::size_t at_ = 0;
  };
};

// Captures from pcap bytes (little-endian, microsecond stamps); a live "interface" is a capture
// by its name too, that ends like a file.
class MemoryCaptures : public CaptureOpener {
 public:
  std::map<std::string, std::string> captures;
  std::string last_filter;

  std::unique_ptr<PacketCapture> OpenFile(const std::string& path) override {
    auto found = captures.find(path);
    if (found == captures.end()) throw CaptureError(path + ": not a readable capture");
    return std::make_unique<Reader>(found->second);
  }
  std::unique_ptr<PacketCapture> OpenLive(const std::string& interface,
                                          const std::string& filter) override {
    last_filter = filter;
    return OpenFile(interface);
  }

 private:
  class Reader : public PacketCapture {
   public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    int link_type() const override { return static_cast<int>(Le32(20)); }
    Status Next(CapturedPacket& packet) override {
      if (at_ + 16 > bytes_.size()) return Status::kEnd;
      const std::uint32_t seconds = Le32(at_);
      const std::uint32_t micros = Le32(at_ + 4);
      const std::uint32_t length = Le32(at_ + 8);
      if (at_ + 16 + length > bytes_.size()) throw CaptureError("capture: truncated dump file");
      packet.time_us = std::int64_t{seconds} * 1'000'000 + micros;
      packet.bytes =
          std::span(reinterpret_cast<const std::uint8_t*>(bytes_.data()) + at_ + 16, length);
      at_ += 16 + length;
      return Status::kPacket;
    }

   private:
    std::uint32_t Le32(std::size_t at) const {
      const auto* p = reinterpret_cast<const std::uint8_t*>(bytes_.data()) + at;
      return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
    }
    const std::string& bytes_;
    std::size_t at_ = 24;
  };
};

}  // namespace veltrano
