// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/recording_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/process/system_calls.h"

namespace veltrano {

RecordingFailed::RecordingFailed(int os_error) : DeviceError(std::strerror(os_error), os_error) {}
namespace {

constexpr mode_t kRecordingMode = 0644;

// The folder that holds a new entry is synced, so that the entry survives a power cut.
void SyncFolderOf(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // a folder that cannot be read is still one the file was made in
  ::fsync(fd);
  ::close(fd);
}

class LinuxRecordingFile : public RecordingFile {
 public:
  LinuxRecordingFile(int fd, std::string path, bool created, off_t size)
      : fd_(fd), path_(std::move(path)), created_(created), size_(size), opened_size_(size) {}
  ~LinuxRecordingFile() override {
    // Durable at every ending; a failure here has already been reported by the last Sync.
    if (fd_ >= 0) {
      ::fdatasync(fd_);
      ::close(fd_);
    }
  }
  LinuxRecordingFile(const LinuxRecordingFile&) = delete;
  LinuxRecordingFile& operator=(const LinuxRecordingFile&) = delete;

  void Append(std::string_view bytes) override {
    const std::size_t size = bytes.size();
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        // What the write took of the piece goes again: the file ends at a line end.
        RetryInterrupted([&] { return ::ftruncate(fd_, size_); });
        throw RecordingFailed(error);
      }
      // A short write (the file size limit reached, a full disk on the way) goes on for the
      // rest, which then gives the error itself.
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    size_ += static_cast<off_t>(size);
  }

  void Sync() override {
    while (::fdatasync(fd_) != 0) {
      if (errno != EINTR) throw RecordingFailed(errno);
    }
  }

  void ReadBack(std::string& contents) override {
    contents.clear();
    const off_t length = std::min<off_t>(opened_size_, static_cast<off_t>(kReadBackLimit));
    contents.resize(static_cast<std::size_t>(length));
    std::size_t taken = 0;
    while (taken < contents.size()) {
      const ssize_t n = ::pread(fd_, contents.data() + taken, contents.size() - taken,
                                opened_size_ - length + static_cast<off_t>(taken));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        contents.clear();
        throw RecordingFailed(n < 0 ? errno : EIO);
      }
      taken += static_cast<std::size_t>(n);
    }
  }

  void CutBack(std::size_t bytes) override {
    const off_t size = size_ - std::min<off_t>(size_, static_cast<off_t>(bytes));
    if (RetryInterrupted([&] { return ::ftruncate(fd_, size); }) != 0) {
      throw RecordingFailed(errno);
    }
    size_ = size;
  }

  bool StillNamed() override {
    struct stat open_file {};
    if (::fstat(fd_, &open_file) != 0) return true;  // cannot be told
    if (open_file.st_nlink == 0) return false;
    struct stat named {};
    if (::lstat(path_.c_str(), &named) != 0) return errno != ENOENT && errno != ENOTDIR;
    // A link the user named leads to the file: it is the file that must still be there.
    if (S_ISLNK(named.st_mode) && ::stat(path_.c_str(), &named) != 0) return false;
    return named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
  }

  void Discard() override {
    if (!created_ || fd_ < 0) return;
    if (StillNamed()) {
      ::unlink(path_.c_str());
      SyncFolderOf(path_);
    }
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  std::string path_;
  bool created_;
  off_t size_;         // where the file ends: the end of the last piece taken
  off_t opened_size_;  // what it held when it was opened
};

[[noreturn]] void Refuse(int os_error) {
  throw RecordingOpenError(os_error, std::strerror(os_error));
}

}  // namespace

std::unique_ptr<RecordingFile> OpenRecordingFile(const std::string& path,
                                                 ExistingRecording existing, RecordingLink link) {
  // O_NONBLOCK: a FIFO without a reader refuses at once (ENXIO) instead of waiting for ever;
  // O_NOCTTY: a terminal named as the output never becomes the program's own.
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (existing == ExistingRecording::kRefuse) flags |= O_EXCL;
  if (link == RecordingLink::kRefuse) flags |= O_NOFOLLOW;
  // Whether the open creates the file decides whether its folder needs syncing, and whether a
  // failure to begin it removes it again. A dangling link the user named creates its file.
  struct stat before {};
  const bool existed = ::stat(path.c_str(), &before) == 0;
  struct stat entry {};
  if (link == RecordingLink::kRefuse && ::lstat(path.c_str(), &entry) == 0 &&
      S_ISLNK(entry.st_mode)) {
    Refuse(ELOOP);
  }
  if (existed && S_ISDIR(before.st_mode)) Refuse(EISDIR);
  if (existed && existing == ExistingRecording::kRefuse) Refuse(EEXIST);
  // Never opened: a device may act on an open, a FIFO would wait for a reader.
  if (existed && !S_ISREG(before.st_mode)) Refuse(kNotRegularFileError);
  // Read back for an append: the file is opened for reading too.
  if (existing == ExistingRecording::kAppend) flags = (flags & ~O_WRONLY) | O_RDWR;
  int fd = RetryInterrupted([&] { return ::open(path.c_str(), flags, kRecordingMode); });
  if (fd < 0) {
    // "nofolder/" names a folder that is not there, not a folder.
    if (errno == EISDIR && !existed) Refuse(ENOENT);
    Refuse(errno);
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    const int error = S_ISREG(opened.st_mode) ? errno : kNotRegularFileError;
    ::close(fd);
    Refuse(error);
  }
  const bool created = !existed;
  if (RetryInterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    const int error = errno;
    ::close(fd);
    Refuse(error == EWOULDBLOCK ? kLockedRecordingError : error);
  }
  const int blocking = ::fcntl(fd, F_GETFL);
  if (blocking >= 0) ::fcntl(fd, F_SETFL, blocking & ~O_NONBLOCK);
  auto file = std::make_unique<LinuxRecordingFile>(fd, path, created, opened.st_size);
  if (created) SyncFolderOf(path);
  return file;
}

namespace {

class StandardOutputRecording : public RecordingFile {
 public:
  explicit StandardOutputRecording(int fd) : fd_(fd) {}
  ~StandardOutputRecording() override { ::close(fd_); }
  StandardOutputRecording(const StandardOutputRecording&) = delete;
  StandardOutputRecording& operator=(const StandardOutputRecording&) = delete;

  void Append(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        throw RecordingFailed(errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  void Sync() override {
    while (::fdatasync(fd_) != 0) {
      if (errno == EINVAL) return;  // a pipe, a socket, a terminal: nothing to make durable
      if (errno != EINTR) throw RecordingFailed(errno);
    }
  }
  void ReadBack(std::string& contents) override { contents.clear(); }
  void CutBack(std::size_t) override {}
  bool StillNamed() override { return true; }
  void Discard() override {}

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<RecordingFile> StandardOutputRecordingFile() {
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) Refuse(errno);
  return std::make_unique<StandardOutputRecording>(fd);
}

bool LinuxRecordingFiles::IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

int LinuxRecordingFiles::MakeFolder(const std::string& path) {
  if (RetryInterrupted([&] { return ::mkdir(path.c_str(), 0777); }) == 0) return 0;
  const int error = errno;
  if (error != EEXIST) return error;
  return IsFolder(path) ? 0 : ENOTDIR;
}

}  // namespace veltrano
