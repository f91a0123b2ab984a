// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/linux_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace veltrano {
namespace {

constexpr std::string_view kTemporarySuffix = ".XXXXXX";
constexpr mode_t kFileMode = 0666;

bool NoColourSet() {
  const char* value = std::getenv(std::string(kNoColourVariable).c_str());
  return value != nullptr && *value != '\0';
}

// Where a file is written until it is complete.
enum class Staging {
  kNone,      // straight into fd: standard output, a device, a pipe
  kUnnamed,   // fd is an O_TMPFILE file in the final name's folder: nothing to remove
  kTemporary  // fd is the file named `temporary` beside the final name
};

// A free name beside path for a moment: made by mkstemp and removed again.
std::string FreeNameBeside(const std::string& path) {
  std::string pattern = path + std::string(kTemporarySuffix);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return {};
  ::close(fd);
  ::unlink(name.data());
  return name.data();
}

class FdOutputStream : public OutputStream {
 public:
  // temporary: the file written with kTemporary (removed unless committed); final: its name when
  // complete. With kNone the stream writes straight to fd, which it closes when `owned`.
  FdOutputStream(int fd, Staging staging, std::string temporary, std::string final_name, bool owned)
      : fd_(fd),
        staging_(staging),
        temporary_(std::move(temporary)),
        final_(std::move(final_name)),
        owned_(owned) {
    terminal_ = staging_ == Staging::kNone && ::isatty(fd_) == 1;
    colour_ = terminal_ && !NoColourSet();
  }
  ~FdOutputStream() override {
    if (owned_) ::close(fd_);
    if (staging_ == Staging::kTemporary && !committed_) ::unlink(temporary_.c_str());
  }

  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) Fail("cannot write");
      bytes.remove_prefix(static_cast<std::size_t>(done));
    }
  }

  void Commit() override {
    if (staging_ == Staging::kNone || committed_) return;
    if (::fsync(fd_) != 0) Fail("cannot write");
    if (staging_ == Staging::kUnnamed) {
      // The unnamed file gets the final name, or, when that exists, a free name beside it that
      // is then renamed over it.
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, final_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        committed_ = true;
        return;
      }
      if (errno != EEXIST) Fail("cannot create");
      temporary_ = FreeNameBeside(final_);
      if (temporary_.empty() ||
          ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        Fail("cannot create");
      }
      staging_ = Staging::kTemporary;
    }
    if (::rename(temporary_.c_str(), final_.c_str()) != 0) Fail("cannot rename the output to");
    committed_ = true;
  }

  bool colour() const override { return colour_; }
  bool terminal() const override { return terminal_; }

 private:
  [[noreturn]] void Fail(std::string_view what) {
    const std::string reason = std::strerror(errno);
    throw OutputError(std::string(what) + " " +
                      (final_.empty() ? std::string("standard output") : final_) + ": " + reason);
  }

  int fd_;
  Staging staging_;
  std::string temporary_;
  std::string final_;
  bool owned_;
  bool committed_ = false;
  bool colour_ = false;
  bool terminal_ = false;
};

}  // namespace

std::unique_ptr<OutputStream> LinuxOutputOpener::Open(const std::string& path) {
  if (path.empty() || path == kStandardOutputName) {
    if (standard_output_closed_) {
      throw OutputError("cannot write standard output: " + std::string(std::strerror(EBADF)));
    }
    return std::make_unique<FdOutputStream>(STDOUT_FILENO, Staging::kNone, "", "", false);
  }
  // A device or a pipe (-o /dev/null, -o /dev/stderr, a FIFO) is written as it is: renamed
  // over, it would be replaced by a plain file.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw OutputError("cannot create " + path + ": " + std::strerror(errno));
    return std::make_unique<FdOutputStream>(fd, Staging::kNone, "", path, true);
  }
  // Unnamed until it is complete: whatever ends the program first leaves nothing behind.
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kFileMode);
  if (unnamed >= 0)
    return std::make_unique<FdOutputStream>(unnamed, Staging::kUnnamed, "", path, true);
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    throw OutputError("cannot create " + path + ": " + std::strerror(errno));
  }
  std::string pattern = path + std::string(kTemporarySuffix);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    throw OutputError("cannot create " + path + ": " + std::strerror(errno));
  }
  // mkstemp makes the file private; the output gets the usual mode under the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, kFileMode & ~mask);
  return std::make_unique<FdOutputStream>(fd, Staging::kTemporary, std::string(name.data()), path,
                                          true);
}

bool LinuxOutputOpener::SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         S_ISREG(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::unique_ptr<OutputStream> LinuxOutputOpener::OpenGrowing(const std::string& path) {
  if (path.empty() || path == kStandardOutputName) return Open(path);
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, kFileMode);
  if (fd < 0) throw OutputError("cannot create " + path + ": " + std::strerror(errno));
  return std::make_unique<FdOutputStream>(fd, Staging::kNone, "", path, true);
}

}  // namespace veltrano
