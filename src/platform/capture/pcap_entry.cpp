// SPDX-License-Identifier: GPL-3.0-or-later
// The capture module's one entry: libpcap's CaptureOpener, for a program that loads the module
// (and libpcap with it) only when it opens a capture file or interface.
#include <type_traits>

#include "platform/capture/pcap_capture.h"
#include "platform/capture/pcap_module.h"

extern "C" __attribute__((visibility("default"))) veltrano::CaptureOpener* veltrano_pcap_opener() {
  static veltrano::PcapCaptureOpener opener;
  return &opener;
}

// The entry's type matches what the program looks for.
static_assert(std::is_same_v<decltype(&veltrano_pcap_opener), veltrano::PcapEntry>);
