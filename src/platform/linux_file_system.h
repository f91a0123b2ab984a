// The file services under the host directory that stands for drive C. (Placeholder: the log file
// work completes it.)
#pragma once

#include <string>

#include "platform/file_system.h"

namespace veltrano {

class LinuxFileSystem : public FileSystem {
 public:
  explicit LinuxFileSystem(std::string drive_c_root) : root_(std::move(drive_c_root)) {}

 private:
  std::string root_;
};

}  // namespace veltrano
