// The file a recording goes to: a host path (not under drive C, none of the log file's rules),
// written only at its end, each piece with one write(2) so that it is on its way at once, and
// made durable with fdatasync when the recording asks.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veltrano {

class RecordingFile {
 public:
  virtual ~RecordingFile() = default;
  // Writes every byte at the end of the file; 0, or the errno of the failure.
  virtual int Append(std::string_view bytes) = 0;
  // Makes everything written so far durable; 0, or the errno of the failure.
  virtual int Sync() = 0;
  // The last bytes (at most `bytes`, and at most the few KiB read at the open) that the file
  // held when it was opened, so that a recording that appends to it sees how the one before
  // ended; empty for a new file, or one that is no regular file or cannot be read back.
  virtual std::string Tail(std::size_t bytes) = 0;
};

// What becomes of a file that already exists at the path.
enum class ExistingRecording {
  kRefuse,  // recordings are not overwritten: the open fails with EEXIST
  kAppend,  // the new recording goes after what the file holds
};

// A recording file that could not be opened or created.
class RecordingOpenError : public std::runtime_error {
 public:
  RecordingOpenError(int os_error, const std::string& text)
      : std::runtime_error(text), os_error_(os_error) {}
  int os_error() const { return os_error_; }

 private:
  int os_error_;
};

// The file at path, created when it does not exist (readable by all, as the umask allows) and
// its folder made durable, so that a power cut cannot lose the file itself. A path that names
// a folder is refused (EISDIR). Throws RecordingOpenError with the system's text of the errno.
std::unique_ptr<RecordingFile> OpenRecordingFile(const std::string& path,
                                                 ExistingRecording existing);

// Where recordings are made: the files opened, and the folders that hold a file a day.
class RecordingFiles {
 public:
  virtual ~RecordingFiles() = default;
  // As OpenRecordingFile; kStandardOutputRecording is standard output (a pipe to another
  // program, ssh), written as it is and never refused as existing.
  virtual std::unique_ptr<RecordingFile> Open(const std::string& path,
                                              ExistingRecording existing) = 0;
  // Whether path is a folder that exists (a file, nothing, or a path that cannot be looked at:
  // no).
  virtual bool IsFolder(const std::string& path) = 0;
};

// The output name that stands for standard output, as tcpdump's -w - does.
inline constexpr std::string_view kStandardOutputRecording = "-";

// Standard output as a recording file (its descriptor duplicated): written as it is; a pipe or
// a terminal has nothing to make durable.
std::unique_ptr<RecordingFile> StandardOutputRecordingFile();

class LinuxRecordingFiles : public RecordingFiles {
 public:
  std::unique_ptr<RecordingFile> Open(const std::string& path,
                                      ExistingRecording existing) override {
    if (path == kStandardOutputRecording) return StandardOutputRecordingFile();
    return OpenRecordingFile(path, existing);
  }
  bool IsFolder(const std::string& path) override;
};

}  // namespace veltrano
