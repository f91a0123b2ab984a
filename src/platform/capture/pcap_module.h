// SPDX-License-Identifier: GPL-3.0-or-later
// The process's CaptureOpener: libpcap's (platform/capture/pcap_capture.h), which lives in the
// capture module (veltrano-pcap.so) with libpcap, loaded at the first capture file or interface
// opened, so that a program that opens none starts without libpcap, D-Bus and systemd's library.
#pragma once

#include <string_view>

#include "platform/capture/packet_capture.h"

namespace veltrano {

// The module's file, and its entry (src/platform/capture/pcap_entry.cpp): libpcap's
// CaptureOpener, one for the process.
inline constexpr std::string_view kPcapModuleFile = "veltrano-pcap.so";
inline constexpr const char* kPcapEntryName = "veltrano_pcap_opener";
using PcapEntry = CaptureOpener* (*)();

// The process's opener: each call goes to the module's, the module loaded at the first. A
// module that cannot be loaded is a CaptureError that says why.
CaptureOpener& SystemCaptureOpener();

}  // namespace veltrano
