// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sigrok/sigrok_module.h"

#include "platform/process/program_module.h"

namespace veltrano {
namespace {

LogicLibrary* LoadModule() {
  return ProgramModuleEntry<SigrokEntry, LogicError>(kSigrokModuleFile, kSigrokEntryName)();
}

// Hands each call on to the module's library.
class ModuleLogicLibrary : public LogicLibrary {
 public:
  void ReadSessionFile(const std::string& path,
                       const std::function<void(const LogicLayout&)>& begin,
                       LogicSink& sink) override {
    Loaded().ReadSessionFile(path, begin, sink);
  }
  std::unique_ptr<LogicAcquisition> OpenDevice(const DeviceRequest& request) override {
    return Loaded().OpenDevice(request);
  }
  std::unique_ptr<SessionFileWriter> CreateSessionFile(const std::string& path,
                                                       const LogicLayout& layout) override {
    return Loaded().CreateSessionFile(path, layout);
  }
  std::string SampleRateText(std::uint64_t samplerate) const override {
    return Loaded().SampleRateText(samplerate);
  }

 private:
  // Loaded once; a load that failed is tried again at the next call.
  static LogicLibrary& Loaded() {
    static LogicLibrary* const library = LoadModule();
    return *library;
  }
};

}  // namespace

LogicLibrary& SystemLogicLibrary() {
  static ModuleLogicLibrary library;
  return library;
}

}  // namespace veltrano
