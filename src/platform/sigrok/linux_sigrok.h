// SPDX-License-Identifier: GPL-3.0-or-later
// The LogicLibrary of libsigrok: one library context for the process, made at the first use,
// its log kept off standard error (the last error it logged goes into the LogicError text).
// Session files are read through its session loader and written through its srzip output
// module; devices through its drivers and its session API, each acquisition's session run on a
// thread of its own. The programs reach it through the sigrok module
// (platform/sigrok/sigrok_module.h); a test may link it.
#pragma once

#include "platform/sigrok/logic_session.h"

namespace veltrano {

class LinuxLogicLibrary : public LogicLibrary {
 public:
  void ReadSessionFile(const std::string& path,
                       const std::function<void(const LogicLayout&)>& begin,
                       LogicSink& sink) override;
  std::unique_ptr<LogicAcquisition> OpenDevice(const DeviceRequest& request) override;
  // Writes into a temporary file beside path, renamed over it by Finish: a file that is not
  // finished never appears.
  std::unique_ptr<SessionFileWriter> CreateSessionFile(const std::string& path,
                                                       const LogicLayout& layout) override;
  std::string SampleRateText(std::uint64_t samplerate) const override;
};

}  // namespace veltrano
