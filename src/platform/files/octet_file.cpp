// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/octet_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace veltrano {
namespace {

// Reads a regular file's octets in order through a descriptor that stays open for the object's
// life. The opener checks the file once it is open and takes its size and modification time from
// the same fstat, so both are a snapshot: octets appended later can still be read, while size()
// stays as it was.
class LinuxOctetFile : public OctetFile {
 public:
  LinuxOctetFile(int fd, std::string path, std::int64_t size, std::int64_t modified_us)
      : fd_(fd), path_(std::move(path)), size_(size), modified_us_(modified_us) {}
  ~LinuxOctetFile() override { ::close(fd_); }
  LinuxOctetFile(const LinuxOctetFile&) = delete;
  LinuxOctetFile& operator=(const LinuxOctetFile&) = delete;
  std::size_t Read(std::span<std::uint8_t> octets) override {
    // Only an interrupted read is tried again; a short one is returned as it is.
    while (true) {
      const ssize_t got = ::read(fd_, octets.data(), octets.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw InputError(path_ + ": cannot read: " + std::strerror(errno));
    }
  }
  std::int64_t size() const override { return size_; }
  std::int64_t modified_us() const override { return modified_us_; }

 private:
  int fd_;
  std::string path_;
  std::int64_t size_;
  std::int64_t modified_us_;
};

}  // namespace

std::unique_ptr<OctetFile> LinuxOctetFileOpener::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw InputError(path + ": cannot open: " + std::strerror(errno));
  struct stat status {};
  // No object owns fd yet, so a refusal has to close it here.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw InputError(path + ": not a regular file");
  }
  // Nanoseconds are cut, not rounded: 2 s and 1999 ns give 2000001.
  const std::int64_t modified_us =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000 + status.st_mtim.tv_nsec / 1000;
  return std::make_unique<LinuxOctetFile>(fd, path, status.st_size, modified_us);
}

}  // namespace veltrano
