#include "platform/files/linux_line_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace veltrano {
namespace {

constexpr std::size_t kReadSize = 1 << 16;

// The reader holds no terminal, so the signals have none to give back or take again.
void NoTerminal() {}
constexpr TerminalSignalActions kNoTerminalActions{NoTerminal, NoTerminal, NoTerminal};

class FdTextLineReader : public TextLineReader {
 public:
  FdTextLineReader(int fd, bool owned, std::string name, bool follow, StopRequests& stops)
      : fd_(fd), owned_(owned), name_(std::move(name)), follow_(follow), stops_(stops) {
    buffer_.resize(kReadSize);
    if (follow_) {
      struct stat status {};
      follow_ = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
    }
    // A request cuts the wait between polls short (a sleep is never resumed after a handler).
    if (follow_) watch_ = std::make_unique<ScopedStopWatch>(stops_);
  }
  ~FdTextLineReader() override {
    watch_.reset();
    if (owned_) ::close(fd_);
  }

  std::optional<std::string_view> NextLine() override {
    for (;;) {
      const char* start = buffer_.data() + begin_;
      const void* feed = std::memchr(start, '\n', end_ - begin_);
      if (feed != nullptr) {
        const std::size_t length = static_cast<const char*>(feed) - start;
        begin_ += length + 1;
        return std::string_view(start, length);
      }
      if (at_end_) {
        if (begin_ == end_) return std::nullopt;
        std::string_view last(start, end_ - begin_);
        begin_ = end_;
        return last;
      }
      Fill();
    }
  }

 private:
  // Reads more after what is there, moving the unread part to the front first.
  void Fill() {
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (buffer_.size() - end_ < kReadSize) buffer_.resize(end_ + kReadSize);
    for (;;) {
      if (follow_ && stops_.requested()) {
        at_end_ = true;
        end_ = begin_;  // a line still being written is not taken
        return;
      }
      const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
      if (got > 0) {
        waiting_ = false;
        end_ += static_cast<std::size_t>(got);
        return;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        throw LineInputError("cannot read " + ShownInputName(name_) + ": " + std::strerror(errno));
      }
      if (!follow_) {
        at_end_ = true;
        return;
      }
      if (!waiting_) BeforeWait();
      waiting_ = true;
      const auto pause = std::chrono::duration_cast<std::chrono::nanoseconds>(kFollowPollInterval);
      timespec wait{static_cast<std::time_t>(pause.count() / 1'000'000'000),
                    static_cast<long>(pause.count() % 1'000'000'000)};
      ::nanosleep(&wait, nullptr);
    }
  }

  int fd_;
  bool owned_;
  std::string name_;
  bool follow_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  bool waiting_ = false;  // the hook has been called for this wait
  StopRequests& stops_;
  std::unique_ptr<ScopedStopWatch> watch_;
};

}  // namespace

LinuxLineInput::LinuxLineInput()
    : own_stops_(std::make_unique<LinuxStopRequests>(kNoTerminalActions)), stops_(*own_stops_) {}

std::unique_ptr<TextLineReader> LinuxLineInput::Open(const std::string& name, bool follow) {
  if (name == kStandardInputName) {
    return std::make_unique<FdTextLineReader>(STDIN_FILENO, false, name, follow, stops_);
  }
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw LineInputError("cannot open " + ShownInputName(name) + ": " + std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    throw LineInputError("cannot read " + ShownInputName(name) + ": " + std::strerror(EISDIR));
  }
  return std::make_unique<FdTextLineReader>(fd, true, name, follow, stops_);
}

}  // namespace veltrano
