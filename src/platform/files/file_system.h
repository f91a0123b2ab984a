// SPDX-License-Identifier: GPL-3.0-or-later
// The file services of drive C as the log file uses them, each on a file handle: open an
// existing file for writing, create a file, write, cut the file at the file position, move to
// the end, close, and make what was written durable. Paths are canonical drive C
// paths ("C:\DECODE\RUN1.TXT": code page 866 bytes, "\" or "/" between components, no "." or ".."
// components); each implementation decides what stands for drive C. Every call reports an errno
// value, 0 when it succeeded; the log file sorts them into the system's errors.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrano {

using FileHandle = int;
inline constexpr FileHandle kNoFileHandle = -1;

// Where a path operation failed: in one of the folders that lead to the file, or at the file.
// An ENOENT at the file means the folder exists and the file does not.
struct PathStatus {
  int error = 0;
  bool in_folder = false;
  friend bool operator==(const PathStatus&, const PathStatus&) = default;
};

struct OpenResult {
  PathStatus status;
  FileHandle handle = kNoFileHandle;
};

// How many bytes of a write the file took, and the error that stopped it when it took less.
struct WriteResult {
  std::size_t taken = 0;
  int error = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens the existing file for writing only, at position 0, leaving its contents as they are.
  // A file that nobody may write (the read-only attribute) gives EACCES, whoever runs the program.
  virtual OpenResult OpenForWrite(std::string_view path) = 0;
  // Creates an empty file with normal attributes and closes it again. Never empties an existing
  // file: a name that exists already gives EEXIST.
  virtual PathStatus Create(std::string_view path) = 0;
  // Cuts the file off at the file position, so that a replaced file keeps nothing of its old
  // contents beyond what was written.
  virtual int Cut(FileHandle handle) = 0;
  // Writes the bytes at the file position, all of them unless an error stops it.
  virtual WriteResult Write(FileHandle handle, std::string_view bytes) = 0;
  virtual int SeekEnd(FileHandle handle) = 0;
  // Puts everything written through the handle on the disk.
  virtual int Sync(FileHandle handle) = 0;
  // Releases the handle whatever the result.
  virtual int Close(FileHandle handle) = 0;
  // Whether the path the file was opened under still leads to the file the handle writes: 0 when
  // it does, or when that cannot be told; ENOENT when its directory entry is gone (the file, or
  // a folder on its way, was deleted, or the name now leads to another file), so that whatever
  // was written through the handle is lost.
  virtual int StillNamed(FileHandle /*handle*/) { return 0; }
};

// The components of a canonical drive C path below the root: "C:\DECODE\RUN1.TXT" gives DECODE
// and RUN1.TXT. Anything that is not such a path gives nothing: another drive, no component, an
// empty component, "." or "..", a byte below 0x20 (NUL included). The file services take no path
// apart in any other way.
inline std::optional<std::vector<std::string>> DrivePathComponents(std::string_view path) {
  constexpr std::string_view kDrive = "C:";
  auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() <= kDrive.size() || path.substr(0, kDrive.size()) != kDrive ||
      !is_separator(path[kDrive.size()])) {
    return std::nullopt;
  }
  std::vector<std::string> components;
  std::string component;
  for (std::size_t i = kDrive.size() + 1; i <= path.size(); ++i) {
    if (i == path.size() || is_separator(path[i])) {
      if (component.empty() || component == "." || component == "..") return std::nullopt;
      components.push_back(std::move(component));
      component.clear();
    } else if (static_cast<unsigned char>(path[i]) < 0x20) {
      return std::nullopt;
    } else {
      component.push_back(path[i]);
    }
  }
  return components;
}

}  // namespace veltrano
