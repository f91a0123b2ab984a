// SPDX-License-Identifier: GPL-3.0-or-later
// Test double of where recordings are made: the files kept by path as RecordedFiles the test
// holds, the folders a set of paths, and the errno an open of a path fails with on request.
#pragma once

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "doubles/memory_recording_file.h"
#include "platform/files/recording_file.h"

namespace veltrano {

class MemoryRecordingFiles : public RecordingFiles {
 public:
  // A file that exists is refused unless appended to; a folder gives EISDIR; a link that is
  // refused ELOOP.
  std::unique_ptr<RecordingFile> Open(const std::string& path, ExistingRecording existing,
                                      RecordingLink link) override {
    ++opens;
    int error = 0;
    if (auto refused = open_errors.find(path); refused != open_errors.end()) {
      error = refused->second;
    } else if (link == RecordingLink::kRefuse && links.contains(path)) {
      error = ELOOP;
    } else if (folders.contains(path)) {
      error = EISDIR;
    } else if (existing == ExistingRecording::kRefuse && files.contains(path)) {
      error = EEXIST;
    }
    if (error != 0) throw RecordingOpenError(error, std::strerror(error));
    return std::make_unique<MemoryRecordingFile>(files[path]);
  }
  bool IsFolder(const std::string& path) override { return folders.contains(path); }
  int MakeFolder(const std::string& path) override {
    if (files.contains(path)) return ENOTDIR;
    folders.insert(path);
    return 0;
  }

  std::map<std::string, RecordedFile> files;  // a file that exists, by path
  std::set<std::string> folders;
  std::set<std::string> links;             // paths that are symbolic links
  std::map<std::string, int> open_errors;  // an errno each open of the path fails with
  int opens = 0;
};

}  // namespace veltrano
