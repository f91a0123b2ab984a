// SPDX-License-Identifier: GPL-3.0-or-later
// A file of raw octets (one direction of an E1 span, as a tap wrote it), read from its start,
// with its size and the time of its last modification; and what opens one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/errors.h"

namespace veltrano {

class OctetFile {
 public:
  virtual ~OctetFile() = default;
  // Reads up to octets.size() octets; 0 at the end. Throws InputError naming the file.
  virtual std::size_t Read(std::span<std::uint8_t> octets) = 0;
  virtual std::int64_t size() const = 0;
  // The time of its last modification, microseconds since 1970 (UTC).
  virtual std::int64_t modified_us() const = 0;
};

class OctetFileOpener {
 public:
  virtual ~OctetFileOpener() = default;
  // Throws InputError naming the file when it cannot be opened or is not a regular file.
  virtual std::unique_ptr<OctetFile> Open(const std::string& path) = 0;
};

class LinuxOctetFileOpener : public OctetFileOpener {
 public:
  std::unique_ptr<OctetFile> Open(const std::string& path) override;
};

}  // namespace veltrano
