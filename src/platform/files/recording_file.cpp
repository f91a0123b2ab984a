#include "platform/files/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace veltrano {
namespace {

constexpr mode_t kRecordingMode = 0644;
// How much of a file's end is read back when it is appended to.
constexpr std::size_t kRecordingTailBytes = 4096;

class LinuxRecordingFile : public RecordingFile {
 public:
  LinuxRecordingFile(int fd, std::string tail) : fd_(fd), tail_(std::move(tail)) {}
  ~LinuxRecordingFile() override {
    // Durable at every ending; a failure here has already been reported by the last Sync.
    ::fdatasync(fd_);
    ::close(fd_);
  }
  LinuxRecordingFile(const LinuxRecordingFile&) = delete;
  LinuxRecordingFile& operator=(const LinuxRecordingFile&) = delete;

  int Append(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      // A short write (the file size limit reached, a full disk on the way) goes on for the
      // rest, which then gives the error itself.
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
  }

  int Sync() override {
    while (::fdatasync(fd_) != 0) {
      if (errno == EINVAL) return 0;  // a pipe, a socket, a terminal: nothing to make durable
      if (errno != EINTR) return errno;
    }
    return 0;
  }

  std::string Tail(std::size_t bytes) override {
    return tail_.substr(tail_.size() > bytes ? tail_.size() - bytes : 0);
  }

 private:
  int fd_;
  std::string tail_;  // the end of what the file held when it was opened
};

// The last bytes of the regular file at path (nothing for anything else, or what cannot be read).
std::string ReadTail(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string tail;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    const off_t from = std::max<off_t>(0, status.st_size - static_cast<off_t>(kRecordingTailBytes));
    tail.resize(static_cast<std::size_t>(status.st_size - from));
    std::size_t got = 0;
    while (got < tail.size()) {
      const ssize_t read =
          ::pread(fd, tail.data() + got, tail.size() - got, from + static_cast<off_t>(got));
      if (read < 0 && errno == EINTR) continue;
      if (read <= 0) break;
      got += static_cast<std::size_t>(read);
    }
    tail.resize(got);
  }
  ::close(fd);
  return tail;
}

[[noreturn]] void Refuse(int os_error) {
  throw RecordingOpenError(os_error, std::strerror(os_error));
}

// The folder that holds a new entry is synced, so that the entry survives a power cut.
void SyncFolderOf(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // a folder that cannot be read is still one the file was made in
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::unique_ptr<RecordingFile> OpenRecordingFile(const std::string& path,
                                                 ExistingRecording existing) {
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  if (existing == ExistingRecording::kRefuse) flags |= O_EXCL;
  // Whether the open creates the file decides whether its folder needs syncing.
  struct stat before {};
  const bool existed = ::stat(path.c_str(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode)) Refuse(EISDIR);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, kRecordingMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Refuse(errno);
  auto file = std::make_unique<LinuxRecordingFile>(
      fd, existed && S_ISREG(before.st_mode) ? ReadTail(path) : std::string());
  if (!existed) SyncFolderOf(path);
  return file;
}

std::unique_ptr<RecordingFile> StandardOutputRecordingFile() {
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) Refuse(errno);
  return std::make_unique<LinuxRecordingFile>(fd, std::string());
}

bool LinuxRecordingFiles::IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace veltrano
