#include "platform/files/linux_line_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace veltrano {
namespace {

constexpr std::size_t kReadSize = 1 << 16;

// The reader holds no terminal, so the signals have none to give back or take again.
void NoTerminal() {}
constexpr TerminalSignalActions kNoTerminalActions{NoTerminal, NoTerminal, NoTerminal};

class FdTextLineReader : public TextLineReader {
 public:
  FdTextLineReader(int fd, bool owned, std::string name, bool follow, StopRequests& stops,
                   std::size_t line_limit)
      : fd_(fd),
        owned_(owned),
        name_(std::move(name)),
        follow_(follow),
        stops_(stops),
        line_limit_(line_limit) {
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

  bool LastLineUnended() const override { return unended_; }
  bool StartedOver() override { return std::exchange(started_over_, false); }

  std::optional<std::string_view> NextLine() override {
    for (;;) {
      if (restart_) {
        restart_ = false;
        started_over_ = true;
        return std::nullopt;
      }
      const char* start = buffer_.data() + begin_;
      // What was looked through before holds no line feed: each byte is looked at once.
      const void* feed = std::memchr(start + scanned_, '\n', end_ - begin_ - scanned_);
      if (feed != nullptr) {
        const std::size_t length = static_cast<const char*>(feed) - start;
        CheckLength(length);
        begin_ += length + 1;
        scanned_ = 0;
        ++lines_;
        return std::string_view(start, length);
      }
      scanned_ = end_ - begin_;
      CheckLength(scanned_);
      if (at_end_) {
        if (begin_ == end_) return std::nullopt;
        std::string_view last(start, end_ - begin_);
        begin_ = end_;
        scanned_ = 0;
        ++lines_;
        unended_ = true;
        return last;
      }
      Fill();
    }
  }

 private:
  // A line (or the start of one) longer than the limit ends the reading: nothing after it could
  // be trusted, and an input without line ends (a device, a binary file) would fill memory.
  void CheckLength(std::size_t length) const {
    if (length <= line_limit_) return;
    throw LineInputError(ShownInputName(name_) + " line " + std::to_string(lines_ + 1) +
                         ": longer than " + std::to_string(line_limit_) +
                         " bytes, the limit of a line");
  }

  // A followed file that is shorter than what was read of it was cut (or written anew in
  // place): it is read again from its start.
  bool Shrank() {
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || status.st_size >= offset_) return false;
    if (::lseek(fd_, 0, SEEK_SET) != 0) return false;
    offset_ = 0;
    begin_ = end_ = scanned_ = 0;
    lines_ = 0;
    restart_ = true;
    return true;
  }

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
        scanned_ = 0;
        return;
      }
      const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
      if (got > 0) {
        waiting_ = false;
        end_ += static_cast<std::size_t>(got);
        offset_ += got;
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
      if (Shrank()) return;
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
  std::size_t line_limit_;
  bool unended_ = false;     // the last line given had no line feed
  std::size_t scanned_ = 0;  // bytes after begin_ known to hold no line feed
  std::size_t lines_ = 0;    // lines given
  off_t offset_ = 0;         // bytes read from the file
  bool restart_ = false;     // the file shrank: say so before its lines begin again
  bool started_over_ = false;
};

}  // namespace

LinuxLineInput::LinuxLineInput()
    : own_stops_(std::make_unique<LinuxStopRequests>(kNoTerminalActions)), stops_(*own_stops_) {}

std::unique_ptr<TextLineReader> LinuxLineInput::Open(const std::string& name, bool follow) {
  if (name == kStandardInputName) {
    return std::make_unique<FdTextLineReader>(STDIN_FILENO, false, name, follow, stops_,
                                              line_limit_);
  }
  // A device is looked at before it is opened (an open may act on it) and never read: it has no
  // end (/dev/zero) and no lines.
  auto refuse_device = [&name](const struct stat& status) {
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
      throw LineInputError("cannot read " + ShownInputName(name) +
                           ": a device, not a file; give a log file or a recording");
    }
  };
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0) refuse_device(status);
  // O_NONBLOCK: a FIFO with no writer does not hold the open for ever; reads wait again below.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    throw LineInputError("cannot open " + ShownInputName(name) + ": " + std::strerror(errno));
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    throw LineInputError("cannot read " + ShownInputName(name) + ": " + std::strerror(EISDIR));
  }
  try {
    refuse_device(status);
  } catch (...) {
    ::close(fd);
    throw;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<FdTextLineReader>(fd, true, name, follow, stops_, line_limit_);
}

}  // namespace veltrano
