// SPDX-License-Identifier: GPL-3.0-or-later
// Captured packets, from a capture file (pcap or pcapng) or live from a network interface,
// through libpcap: the service the pseudowire sources of an E1 span read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "platform/process/settings_error.h"

namespace veltrano {

struct CapturedPacket {
  std::int64_t time_us = 0;             // the capture's stamp, microseconds since 1970 (UTC)
  std::span<const std::uint8_t> bytes;  // valid until the next call
};

// A capture that cannot be opened or read on (a truncated or damaged file, an interface that went
// away): the text names the file or interface and the fault, in one line.
class CaptureError : public DeviceError {
 public:
  using DeviceError::DeviceError;
};

class PacketCapture {
 public:
  enum class Status { kPacket, kIdle, kEnd };
  virtual ~PacketCapture() = default;
  // The link type of the packets (libpcap's DLT_ numbers).
  virtual int link_type() const = 0;
  // The next packet in packet: kPacket; kIdle when a live capture had none for a short period
  // (so that its reader can look at its stop requests); kEnd at the end of a file. Throws
  // CaptureError.
  virtual Status Next(CapturedPacket& packet) = 0;
};

// Whether the first octets of a file are those of a pcap or pcapng capture (of either byte
// order, with microsecond or nanosecond stamps).
bool IsCaptureMagic(std::span<const std::uint8_t> first_octets);

// Whether the file at path begins as a capture (IsCaptureMagic); a file that cannot be read: no.
bool FileBeginsAsCapture(const std::string& path);

// Opens capture files and interfaces. Throws CaptureError naming the file or interface.
class CaptureOpener {
 public:
  virtual ~CaptureOpener() = default;
  virtual std::unique_ptr<PacketCapture> OpenFile(const std::string& path) = 0;
  // A live capture of interface with the BPF filter; needs root or CAP_NET_RAW (refused in one
  // line that says so otherwise).
  virtual std::unique_ptr<PacketCapture> OpenLive(const std::string& interface,
                                                  const std::string& filter) = 0;
};

}  // namespace veltrano
