// SPDX-License-Identifier: GPL-3.0-or-later
// The files of recordings as a program that follows them reads them: what a path is, what a
// folder holds, a file's size and its bytes from an offset (it may grow between two reads).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"

namespace veltrano {

// A file that cannot be read: the text names it and says why.
class FollowedFileError : public InputError {
 public:
  using InputError::InputError;
};

class FollowedFiles {
 public:
  enum class Kind : std::uint8_t { kMissing, kFile, kFolder, kOther };
  virtual ~FollowedFiles() = default;
  virtual Kind KindOf(const std::string& path) = 0;
  // The names in the folder, sorted; nothing when it cannot be read.
  virtual std::vector<std::string> Entries(const std::string& folder) = 0;
  // Up to `most` bytes from `offset` on; an empty text at the end. Throws FollowedFileError.
  virtual std::string Read(const std::string& path, std::uint64_t offset, std::size_t most) = 0;
  // The file's size now; 0 when it cannot be told.
  virtual std::uint64_t Size(const std::string& path) = 0;
};

class LinuxFollowedFiles : public FollowedFiles {
 public:
  Kind KindOf(const std::string& path) override;
  std::vector<std::string> Entries(const std::string& folder) override;
  std::string Read(const std::string& path, std::uint64_t offset, std::size_t most) override;
  std::uint64_t Size(const std::string& path) override;
};

}  // namespace veltrano
