// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/followed_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace veltrano {

// stat follows symbolic links, so a link counts as what it leads to and a dangling one as
// kMissing; failures other than ENOENT give kOther.
FollowedFiles::Kind LinuxFollowedFiles::KindOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return errno == ENOENT ? Kind::kMissing : Kind::kOther;
  if (S_ISREG(status.st_mode)) return Kind::kFile;
  if (S_ISDIR(status.st_mode)) return Kind::kFolder;
  return Kind::kOther;
}

std::vector<std::string> LinuxFollowedFiles::Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    // Copied because the next readdir may overwrite the entry.
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string LinuxFollowedFiles::Read(const std::string& path, std::uint64_t offset,
                                     std::size_t most) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FollowedFileError("cannot open " + path + ": " + std::strerror(errno));
  std::string bytes(most, '\0');
  std::size_t got = 0;
  // pread may give less than asked, so the loop goes on behind what it has: with offset 100 and
  // most 50, a first read of 20 bytes leaves 30 to ask for at 120.
  while (got < most) {
    const ssize_t n = ::pread(fd, bytes.data() + got, most - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close, which may change errno.
      const int error = errno;
      ::close(fd);
      throw FollowedFileError("cannot read " + path + ": " + std::strerror(error));
    }
    // The end of the file is no error: the text is cut to what came, empty when offset is at or
    // past the end.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

std::uint64_t LinuxFollowedFiles::Size(const std::string& path) {
  struct stat status {};
  // An empty file gives 0 too, so 0 alone does not tell a failure.
  if (::stat(path.c_str(), &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace veltrano
