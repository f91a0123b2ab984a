// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux packet captures: libpcap's offline reader and live capture.
#pragma once

#include "platform/capture/packet_capture.h"

namespace veltrano {

class PcapCaptureOpener : public CaptureOpener {
 public:
  std::unique_ptr<PacketCapture> OpenFile(const std::string& path) override;
  std::unique_ptr<PacketCapture> OpenLive(const std::string& interface,
                                          const std::string& filter) override;
};

// How long a live capture waits for a packet before it returns kIdle.
inline constexpr int kLiveCapturePeriodMs = 100;
// How long the kernel gathers a live capture's packets before it wakes the reader: one wake-up
// for some twenty packets of a span (1000 a second each way) instead of one a packet. The
// packets keep the kernel's times of their arrival, so only what is shown waits, by at most this.
inline constexpr int kLiveGatherMs = 10;

}  // namespace veltrano
