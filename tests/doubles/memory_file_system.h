// SPDX-License-Identifier: GPL-3.0-or-later
// Test double of the file services: drive C in memory. Folders and files are named by their
// canonical components exactly as given (no case matching); a disk size limits what all files
// together may hold, so that a write can be taken only in part ("disk full"); any call can be made
// to fail once with a chosen errno value. Every call that touches an open file is logged, so that
// a test can see the order of cuts, writes, moves, flushes and closes.
#pragma once

#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"

namespace veltrano {

class MemoryFileSystem : public FileSystem {
 public:
  enum class Call { kOpenForWrite, kCreate, kCut, kWrite, kSeekEnd, kSync, kClose };

  explicit MemoryFileSystem(std::size_t disk_size = std::numeric_limits<std::size_t>::max())
      : disk_size_(disk_size) {}

  // A folder, and the folders above it.
  void AddFolder(std::string_view path);
  // A file in an existing folder.
  void AddFile(std::string_view path, std::string contents, bool read_only = false);
  bool Exists(std::string_view path) const;
  // The contents of a file (empty when there is none).
  std::string Contents(std::string_view path) const;
  // The next call of this kind fails with the errno value, and does nothing else. A failed Close
  // still releases the handle.
  void FailNext(Call call, int error, bool in_folder = false);

  // "cut", "write N" (bytes given), "seek end", "sync", "close", in the order made.
  const std::vector<std::string>& log() const { return log_; }
  std::size_t open_files() const { return open_.size(); }
  std::size_t used() const;

  OpenResult OpenForWrite(std::string_view path) override;
  PathStatus Create(std::string_view path) override;
  int Cut(FileHandle handle) override;
  WriteResult Write(FileHandle handle, std::string_view bytes) override;
  int SeekEnd(FileHandle handle) override;
  int Sync(FileHandle handle) override;
  int Close(FileHandle handle) override;

 private:
  struct Node {
    bool folder = false;
    bool read_only = false;
    std::string contents;
  };
  struct OpenFile {
    std::string key;
    std::size_t position = 0;
  };
  struct Failure {
    int error = 0;
    bool in_folder = false;
  };

  // The key of a path ("DECODE\RUN1.TXT"), or the status of the folders that lead to it.
  PathStatus Find(std::string_view path, std::string& key) const;
  bool TakeFailure(Call call, Failure& failure);

  std::size_t disk_size_;
  std::map<std::string, Node> nodes_;
  std::map<FileHandle, OpenFile> open_;
  std::map<Call, Failure> failures_;
  std::vector<std::string> log_;
  FileHandle next_handle_ = 5;  // 0 to 4 stand for the standard handles, as on the real machine
};

}  // namespace veltrano
