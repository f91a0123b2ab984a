// SPDX-License-Identifier: GPL-3.0-or-later
// The file a recording goes to: a host path (not under drive C, none of the log file's rules),
// written only at its end, each piece with one write(2) so that it is on its way at once, and
// made durable with fdatasync when the recording asks. A piece is taken whole or not at all: a
// write that fails part way (a full disk, the file size limit) is cut back off the file, so that
// a recording never ends in a torn line. The file is locked (flock) for as long as it is open,
// so that a second recorder on it is refused instead of mixing its lines in.
#pragma once

#include <cerrno>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace veltrano {

// A write, sync, read back or cut of a recording file failed: the errno, and the system's text
// for it.
class RecordingFailed : public DeviceError {
 public:
  explicit RecordingFailed(int os_error);
  RecordingFailed(int os_error, const std::string& text) : DeviceError(text, os_error) {}
};

class RecordingFile {
 public:
  virtual ~RecordingFile() = default;
  // Writes every byte at the end of the file, or none of them. Each of these throws
  // RecordingFailed with the errno of a failure.
  virtual void Append(std::string_view bytes) = 0;
  // Makes everything written so far durable.
  virtual void Sync() = 0;
  // What the file held when it was opened (empty for a new file), at most kReadBackLimit bytes
  // from its end.
  virtual void ReadBack(std::string& contents) = 0;
  // Cuts the last `bytes` bytes off the file.
  virtual void CutBack(std::size_t bytes) = 0;
  // Whether the path the file was opened under still names it: false when the file was deleted
  // or its name now leads elsewhere (renamed, replaced), so that what is written is lost.
  virtual bool StillNamed() = 0;
  // A file that this open created and that is to be given up (its header never reached it): its
  // name is removed, so that nothing half made is left where the user asked for a recording.
  virtual void Discard() = 0;
};

// The most that ReadBack gives of a file: as much as a trace file may hold.
inline constexpr std::size_t kReadBackLimit = std::size_t{512} << 20;

// What becomes of a file that already exists at the path.
enum class ExistingRecording {
  kRefuse,  // recordings are not overwritten: the open fails with EEXIST
  kAppend,  // the new recording goes after what the file holds
};

// Whether the last component of the path may be a symbolic link. The files of a folder that
// others may write in (a file a day) are opened without following one: a link planted there
// would lead a recorder run by root onto any file of the machine.
enum class RecordingLink {
  kFollow,
  kRefuse,  // a link, dangling or not, is refused with ELOOP
};

// The errno with which an open refuses what is not a regular file (a FIFO, a device): a
// recording is a file on a disk.
inline constexpr int kNotRegularFileError = ENXIO;
// The errno with which an open refuses a file that another recording holds locked.
inline constexpr int kLockedRecordingError = EWOULDBLOCK;

// A recording file that could not be opened or created.
class RecordingOpenError : public DeviceError {
 public:
  RecordingOpenError(int os_error, const std::string& text) : DeviceError(text, os_error) {}
};

// The file at path, created when it does not exist (readable by all, as the umask allows) and
// its folder made durable, so that a power cut cannot lose the file itself. A path that names
// a folder is refused (EISDIR); one that ends in "/" without naming a folder, as a folder that
// does not exist (ENOENT); anything but a regular file, without waiting for a reader
// (kNotRegularFileError); a file locked by another recording (kLockedRecordingError). Throws
// RecordingOpenError with the system's text of the errno.
std::unique_ptr<RecordingFile> OpenRecordingFile(const std::string& path,
                                                 ExistingRecording existing,
                                                 RecordingLink link = RecordingLink::kFollow);

// Where recordings are made: the files opened, and the folders that hold a file a day.
class RecordingFiles {
 public:
  virtual ~RecordingFiles() = default;
  // As OpenRecordingFile.
  virtual std::unique_ptr<RecordingFile> Open(const std::string& path, ExistingRecording existing,
                                              RecordingLink link) = 0;
  // Whether path is a folder that exists (a file, nothing, or a path that cannot be looked at:
  // no).
  virtual bool IsFolder(const std::string& path) = 0;
  // Makes the folder path (its parent exists), readable by all as the umask allows; one that is
  // there already is taken. 0, or the errno of the failure (ENOTDIR: something else is there).
  virtual int MakeFolder(const std::string& path) = 0;
};

// The output name that stands for standard output, as tcpdump's -w - does: Open gives it for
// this name (a pipe to another program, ssh), never refused as existing.
inline constexpr std::string_view kStandardOutputRecording = "-";

// Standard output as a recording file (its descriptor duplicated): written as it is; a pipe or
// a terminal has nothing to make durable, nothing to read back or cut, and no name to lose.
std::unique_ptr<RecordingFile> StandardOutputRecordingFile();

class LinuxRecordingFiles : public RecordingFiles {
 public:
  std::unique_ptr<RecordingFile> Open(const std::string& path, ExistingRecording existing,
                                      RecordingLink link) override {
    if (path == kStandardOutputRecording) return StandardOutputRecordingFile();
    return OpenRecordingFile(path, existing, link);
  }
  bool IsFolder(const std::string& path) override;
  int MakeFolder(const std::string& path) override;
};

}  // namespace veltrano
