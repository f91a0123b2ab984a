// The file services under drive C. (Placeholder: the log file work completes this interface,
// its Linux implementation and its in-memory test double.)
#pragma once

namespace veltrano {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
};

}  // namespace veltrano
