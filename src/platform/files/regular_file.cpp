// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace veltrano {
namespace {

// What a file that is not a regular file is, for the refusal.
std::string_view KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

FileFault SystemFault(int error) { return {FileFault::Kind::kSystem, error}; }

// Open runs this on the path and again on the descriptor. The limit itself is allowed: with limit
// 100, a file of 100 bytes passes and one of 101 is too large.
std::optional<FileFault> CheckKindAndSize(const struct stat& info, std::int64_t limit) {
  if (!S_ISREG(info.st_mode)) {
    return FileFault{FileFault::Kind::kNotRegular, 0, std::string(KindOf(info.st_mode))};
  }
  if (info.st_size > limit) return FileFault{FileFault::Kind::kTooLarge};
  return std::nullopt;
}

}  // namespace

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<FileFault> RegularFile::Open(const std::string& path, std::int64_t limit) {
  limit_ = limit;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return SystemFault(errno);
  if (auto fault = CheckKindAndSize(info, limit)) return fault;
  // The path may have come to name a FIFO since the stat; O_NONBLOCK keeps the open from waiting
  // on it.
  do {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return SystemFault(errno);
  // A fault from here on leaves fd_ open for the destructor to close.
  if (::fstat(fd_, &info) != 0) return SystemFault(errno);
  if (auto fault = CheckKindAndSize(info, limit)) return fault;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return SystemFault(errno);
  return std::nullopt;
}

std::optional<FileFault> RegularFile::ReadBlocks(
    std::vector<char>& buffer, const std::function<void(std::string_view)>& take) {
  // Starting from the beginning lets a second call give the whole file again. buffer must not be
  // empty: a read of zero bytes returns 0, which counts as the end.
  if (::lseek(fd_, 0, SEEK_SET) != 0) return SystemFault(errno);
  std::int64_t total = 0;
  while (true) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n == 0) return std::nullopt;
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemFault(errno);
    }
    total += n;
    // Counted before take, so the caller gets at most limit_ bytes even when the file grew after
    // Open. With limit 100, blocks of 64 and 40 make 104: the first was handed on, the second is
    // not.
    if (total > limit_) return FileFault{FileFault::Kind::kTooLarge};
    take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

}  // namespace veltrano
