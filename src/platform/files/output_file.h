// SPDX-License-Identifier: GPL-3.0-or-later
// Where a program's output goes: standard output, or a named file that appears only whole. A
// file is written unnamed in the folder of its final name and takes the name at Commit(), so an
// error on the way, or a signal that ends the program, leaves nothing half-written behind; an
// output that grows for as long as the program runs is written in place instead.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace veltrano {

// The output name that stands for standard output, as for every program that takes -o.
inline constexpr std::string_view kStandardOutputName = "-";

// A write or the final rename failed: the text names the file and says why.
class OutputError : public DeviceError {
 public:
  using DeviceError::DeviceError;
};

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual void Write(std::string_view bytes) = 0;
  // The output is complete: a named file takes its final name. Without it, a destroyed stream
  // leaves no file.
  virtual void Commit() = 0;
  // Whether colours are wanted: the output is a terminal and NO_COLOR is not set.
  virtual bool colour() const = 0;
  // Whether the output is a terminal, where what it shows as it goes would mix with a status
  // line.
  virtual bool terminal() const { return false; }
};

class OutputOpener {
 public:
  virtual ~OutputOpener() = default;
  // An empty path, or kStandardOutputName, is standard output. Throws OutputError.
  virtual std::unique_ptr<OutputStream> Open(const std::string& path) = 0;
  // The same for an output that grows while the program runs (following a recording): a named
  // file is written in place from the start, so that it can be read (tail -f) as it grows.
  virtual std::unique_ptr<OutputStream> OpenGrowing(const std::string& path) { return Open(path); }
  // Whether two paths name one regular file that exists (the same device and inode), so that
  // writing one would destroy the other.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
};

}  // namespace veltrano
