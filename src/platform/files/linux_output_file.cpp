#include "platform/files/linux_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace veltrano {
namespace {

constexpr std::string_view kTemporarySuffix = ".XXXXXX";
constexpr mode_t kFileMode = 0666;

bool NoColourSet() {
  const char* value = std::getenv(std::string(kNoColourVariable).c_str());
  return value != nullptr && *value != '\0';
}

class FdOutputStream : public OutputStream {
 public:
  // temporary: the file written (removed unless committed); final: its name when complete.
  // Without a temporary the stream writes straight to fd, which it closes when `owned`.
  FdOutputStream(int fd, std::string temporary, std::string final_name, bool owned)
      : fd_(fd), temporary_(std::move(temporary)), final_(std::move(final_name)), owned_(owned) {
    colour_ = temporary_.empty() && ::isatty(fd_) == 1 && !NoColourSet();
  }
  ~FdOutputStream() override {
    if (owned_) ::close(fd_);
    if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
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
    if (temporary_.empty() || committed_) return;
    if (::fsync(fd_) != 0) Fail("cannot write");
    if (::rename(temporary_.c_str(), final_.c_str()) != 0) Fail("cannot rename the output to");
    committed_ = true;
  }

  bool colour() const override { return colour_; }

 private:
  [[noreturn]] void Fail(std::string_view what) {
    const std::string reason = std::strerror(errno);
    throw OutputError(std::string(what) + " " +
                      (final_.empty() ? std::string("standard output") : final_) + ": " + reason);
  }

  int fd_;
  std::string temporary_;
  std::string final_;
  bool owned_;
  bool committed_ = false;
  bool colour_ = false;
};

}  // namespace

std::unique_ptr<OutputStream> LinuxOutputOpener::Open(const std::string& path) {
  if (path.empty()) return std::make_unique<FdOutputStream>(STDOUT_FILENO, "", "", false);
  // A device or a pipe (-o /dev/null, -o /dev/stderr, a FIFO) is written as it is: renamed
  // over, it would be replaced by a plain file.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw OutputError("cannot create " + path + ": " + std::strerror(errno));
    return std::make_unique<FdOutputStream>(fd, "", path, true);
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
  return std::make_unique<FdOutputStream>(fd, std::string(name.data()), path, true);
}

std::unique_ptr<OutputStream> LinuxOutputOpener::OpenGrowing(const std::string& path) {
  if (path.empty()) return Open(path);
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, kFileMode);
  if (fd < 0) throw OutputError("cannot create " + path + ": " + std::strerror(errno));
  return std::make_unique<FdOutputStream>(fd, "", path, true);
}

}  // namespace veltrano
