// SPDX-License-Identifier: GPL-3.0-or-later
// Test double of a recording file: what was appended and what was made durable, kept in a
// RecordedFile the test holds (the recording owns the file itself), with failures on request.
#pragma once

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/recording_file.h"

namespace veltrano {

struct RecordedFile {
  std::string bytes;                 // everything appended
  std::string synced;                // bytes as they stood at the last Sync
  std::vector<std::string> appends;  // each Append's bytes, in order
  int syncs = 0;
  bool closed = false;
  int append_error = 0;  // an errno that every Append from now on fails with
  int sync_error = 0;    // an errno that every Sync from now on fails with
  bool unnamed = false;  // the file was deleted or renamed: StillNamed says no
  bool discarded = false;
};

class MemoryRecordingFile : public RecordingFile {
 public:
  explicit MemoryRecordingFile(RecordedFile& file) : file_(file), opened_(file.bytes) {}
  ~MemoryRecordingFile() override { file_.closed = true; }
  void Append(std::string_view bytes) override {
    if (file_.append_error != 0) throw RecordingFailed(file_.append_error);
    file_.bytes.append(bytes);
    file_.appends.emplace_back(bytes);
  }
  void Sync() override {
    if (file_.sync_error != 0) throw RecordingFailed(file_.sync_error);
    ++file_.syncs;
    file_.synced = file_.bytes;
  }
  void ReadBack(std::string& contents) override { contents = opened_; }
  void CutBack(std::size_t bytes) override {
    file_.bytes.resize(file_.bytes.size() - std::min(bytes, file_.bytes.size()));
  }
  bool StillNamed() override { return !file_.unnamed; }
  void Discard() override { file_.discarded = true; }

 private:
  RecordedFile& file_;
  std::string opened_;  // what the file held when it was opened
};

}  // namespace veltrano
