// SPDX-License-Identifier: GPL-3.0-or-later
// A regular file of the host read whole in blocks, within a size limit: looked at before it is
// opened (a device is never opened) and again once open; the open does not wait (a FIFO would).
// What keeps it from being read is given back as a fault for the caller to word.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrano {

struct FileFault {
  enum class Kind : std::uint8_t {
    kSystem,      // error is the errno
    kNotRegular,  // what names what it is instead ("a directory", "a FIFO")
    kTooLarge,    // larger than the limit
  };
  Kind kind = Kind::kSystem;
  int error = 0;
  std::string what{};
};

class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // Opens the regular file at path of at most limit bytes; the fault otherwise.
  std::optional<FileFault> Open(const std::string& path, std::int64_t limit);
  // Calls take(block) for each block of the file from its start, buffer's size each (the last
  // shorter); the fault of a read that failed, or of a file that grew beyond the limit.
  std::optional<FileFault> ReadBlocks(std::vector<char>& buffer,
                                      const std::function<void(std::string_view)>& take);

 private:
  int fd_ = -1;
  std::int64_t limit_ = 0;
};

}  // namespace veltrano
