// Test double of a recording file: what was appended and what was made durable, kept in a
// RecordedFile the test holds (the recording owns the file itself), with failures on request.
#pragma once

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
};

class MemoryRecordingFile : public RecordingFile {
 public:
  explicit MemoryRecordingFile(RecordedFile& file) : file_(file) {}
  ~MemoryRecordingFile() override { file_.closed = true; }
  int Append(std::string_view bytes) override {
    if (file_.append_error != 0) return file_.append_error;
    file_.bytes.append(bytes);
    file_.appends.emplace_back(bytes);
    return 0;
  }
  int Sync() override {
    if (file_.sync_error != 0) return file_.sync_error;
    ++file_.syncs;
    file_.synced = file_.bytes;
    return 0;
  }
  std::string Tail(std::size_t bytes) override {
    return file_.bytes.substr(file_.bytes.size() > bytes ? file_.bytes.size() - bytes : 0);
  }

 private:
  RecordedFile& file_;
};

}  // namespace veltrano
