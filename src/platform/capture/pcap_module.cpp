// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/capture/pcap_module.h"

#include "platform/process/program_module.h"

namespace veltrano {
namespace {

CaptureOpener* LoadModule() {
  return ProgramModuleEntry<PcapEntry, CaptureError>(kPcapModuleFile, kPcapEntryName)();
}

// Hands each call on to the module's opener.
class ModuleCaptureOpener : public CaptureOpener {
 public:
  std::unique_ptr<PacketCapture> OpenFile(const std::string& path) override {
    return Loaded().OpenFile(path);
  }
  std::unique_ptr<PacketCapture> OpenLive(const std::string& interface,
                                          const std::string& filter) override {
    return Loaded().OpenLive(interface, filter);
  }

 private:
  // Loaded once; a load that failed is tried again at the next call.
  static CaptureOpener& Loaded() {
    static CaptureOpener* const opener = LoadModule();
    return *opener;
  }
};

}  // namespace

CaptureOpener& SystemCaptureOpener() {
  static ModuleCaptureOpener opener;
  return opener;
}

}  // namespace veltrano
