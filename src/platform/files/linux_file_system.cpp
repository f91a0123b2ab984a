// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/linux_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/process/system_calls.h"
#include "text/cp866.h"

namespace veltrano {
namespace {

// A new file may be written by everyone the umask allows: the normal attributes.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
// The first byte that gets its glyph's UTF-8 in a host name.
constexpr unsigned char kFirstGlyphByte = 0x7F;

// A descriptor that is closed when it goes out of scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

char FoldLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameApartFromCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldLetter(a[i]) != FoldLetter(b[i])) return false;
  }
  return true;
}

// The names in an open folder, "." and ".." left out. Returns 0 or an errno value.
int ListDirectory(int folder, std::vector<std::string>& names) {
  Descriptor own(
      RetryInterrupted([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!own.valid()) return errno;
  DIR* listing = ::fdopendir(own.get());
  if (listing == nullptr) return errno;
  own.Release();  // the listing owns it now
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno == EINTR) continue;  // the folder is read again from where it stood
      error = errno;
      break;
    }
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return error;
}

// The component of a path that may be a symbolic link: the folder right under drive C.
constexpr std::size_t kLastLinkedComponent = 0;

// A component below it is opened with O_NOFOLLOW, which fails for a link (ELOOP, or ENOTDIR
// where a folder was asked for); a link is refused like a folder or file the user may not use.
int RefusedLinkError(int error, bool followed, int folder, const std::string& name) {
  if (followed || (error != ELOOP && error != ENOTDIR)) return error;
  struct stat entry {};
  if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) {
    return EACCES;
  }
  return error;
}

// The folder that holds a path's file, opened, with the host name of the file in it.
struct Location {
  PathStatus status;
  Descriptor folder;
  std::string name;
  bool exists = false;
};

Location Locate(const std::string& root, std::string_view path) {
  Location location;
  std::optional<std::vector<std::string>> components = HostComponents(path);
  if (!components) {
    location.status = {EINVAL, false};
    return location;
  }
  Descriptor folder(
      RetryInterrupted([&] { return ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!folder.valid()) {
    location.status = {errno, true};
    return location;
  }
  for (std::size_t i = 0; i < components->size(); ++i) {
    std::vector<std::string> names;
    if (int error = ListDirectory(folder.get(), names); error != 0) {
      location.status = {error, true};
      return location;
    }
    std::optional<std::string> entry = FindEntry(names, (*components)[i]);
    if (i + 1 == components->size()) {
      location.folder = std::move(folder);
      location.exists = entry.has_value();
      location.name = entry ? *entry : (*components)[i];
      return location;
    }
    if (!entry) {
      location.status = {ENOENT, true};
      return location;
    }
    const bool follow = i <= kLastLinkedComponent;
    Descriptor next(RetryInterrupted([&] {
      return ::openat(folder.get(), entry->c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    }));
    if (!next.valid()) {
      location.status = {RefusedLinkError(errno, follow, folder.get(), *entry), true};
      return location;
    }
    folder = std::move(next);
  }
  location.status = {EINVAL, false};  // no component: HostComponents never gives that
  return location;
}

}  // namespace

std::string HostName(std::string_view component) {
  std::string name;
  for (char c : component) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstGlyphByte) {
      AppendUtf8(Cp866Glyph(byte), name);
    } else {
      name.push_back(c);
    }
  }
  return name;
}

std::optional<std::vector<std::string>> HostComponents(std::string_view path) {
  std::optional<std::vector<std::string>> components = DrivePathComponents(path);
  if (!components) return std::nullopt;
  for (std::string& component : *components) component = HostName(component);
  return components;
}

std::optional<std::string> FindEntry(const std::vector<std::string>& entries,
                                     std::string_view host_name) {
  const std::string* found = nullptr;
  for (const std::string& entry : entries) {
    if (entry == host_name) return entry;
    if (SameApartFromCase(entry, host_name) && (found == nullptr || entry < *found)) {
      found = &entry;
    }
  }
  if (found == nullptr) return std::nullopt;
  return *found;
}

LinuxFileSystem::~LinuxFileSystem() {
  for (auto& [handle, file] : open_files_) {
    ::close(handle);
    ::close(file.folder);
  }
}

OpenResult LinuxFileSystem::OpenForWrite(std::string_view path) {
  Location location = Locate(root_, path);
  if (location.status.error != 0) return {location.status, kNoFileHandle};
  if (!location.exists) return {{ENOENT, false}, kNoFileHandle};
  // Without O_NONBLOCK a FIFO nobody reads would stop the run here; ENXIO reports it instead.
  // The file itself is never a link that is followed.
  Descriptor file(RetryInterrupted([&] {
    return ::openat(location.folder.get(), location.name.c_str(),
                    O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  }));
  if (!file.valid()) {
    return {{RefusedLinkError(errno, false, location.folder.get(), location.name), false},
            kNoFileHandle};
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return {{errno, false}, kNoFileHandle};
  // The mode's write bits are the read-only attribute; root's right to ignore them is not used.
  if (S_ISREG(status.st_mode) && (status.st_mode & kAnyWriteBit) == 0) {
    return {{EACCES, false}, kNoFileHandle};
  }
  int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return {{errno, false}, kNoFileHandle};
  }
  FileHandle handle = file.Release();
  open_files_[handle] = OpenFile{location.folder.Release(), std::string(path)};
  return {{0, false}, handle};
}

PathStatus LinuxFileSystem::Create(std::string_view path) {
  Location location = Locate(root_, path);
  if (location.status.error != 0) return location.status;
  if (location.exists) return {EEXIST, false};
  // O_EXCL: never empties a file, and never follows a link that points nowhere.
  Descriptor file(RetryInterrupted([&] {
    return ::openat(location.folder.get(), location.name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, kNewFileMode);
  }));
  if (!file.valid()) return {errno, false};
  if (::close(file.Release()) != 0 && errno != EINTR) return {errno, false};
  return {0, false};
}

int LinuxFileSystem::Cut(FileHandle handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return 0;  // a device or a pipe has no contents to cut
  off_t position = ::lseek(handle, 0, SEEK_CUR);
  if (position < 0) return errno;
  return RetryInterrupted([&] { return ::ftruncate(handle, position); }) == 0 ? 0 : errno;
}

WriteResult LinuxFileSystem::Write(FileHandle handle, std::string_view bytes) {
  WriteResult result;
  while (result.taken < bytes.size()) {
    ssize_t written = ::write(handle, bytes.data() + result.taken, bytes.size() - result.taken);
    if (written < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      break;
    }
    if (written == 0) break;  // took nothing and named no cause: the caller sees a short write
    result.taken += static_cast<std::size_t>(written);
  }
  return result;
}

int LinuxFileSystem::SeekEnd(FileHandle handle) {
  if (::lseek(handle, 0, SEEK_END) >= 0 || errno == ESPIPE) return 0;
  return errno;
}

int LinuxFileSystem::Sync(FileHandle handle) {
  // EINVAL and EROFS: a device or pipe that has nothing to make durable.
  if (RetryInterrupted([&] { return ::fsync(handle); }) != 0 && errno != EINVAL && errno != EROFS) {
    return errno;
  }
  auto file = open_files_.find(handle);
  if (file != open_files_.end() &&
      RetryInterrupted([&] { return ::fsync(file->second.folder); }) != 0 && errno != EINVAL &&
      errno != EROFS) {
    return errno;
  }
  return 0;
}

int LinuxFileSystem::StillNamed(FileHandle handle) {
  struct stat open_file {};
  if (::fstat(handle, &open_file) != 0) return 0;
  if (open_file.st_nlink == 0) return ENOENT;  // the last name of the file was removed
  auto file = open_files_.find(handle);
  if (file == open_files_.end()) return 0;
  Location location = Locate(root_, file->second.path);
  const int error = location.status.error;
  if (error == ENOENT || error == ENOTDIR) return ENOENT;  // a folder on the way is gone
  if (error != 0) return 0;                                // cannot be told
  if (!location.exists) return ENOENT;
  struct stat named {};
  if (::fstatat(location.folder.get(), location.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? ENOENT : 0;
  }
  if (named.st_dev != open_file.st_dev || named.st_ino != open_file.st_ino) return ENOENT;
  return 0;
}

int LinuxFileSystem::Close(FileHandle handle) {
  if (auto file = open_files_.find(handle); file != open_files_.end()) {
    ::close(file->second.folder);
    open_files_.erase(file);
  }
  // After EINTR the descriptor is closed all the same on Linux.
  if (::close(handle) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace veltrano
