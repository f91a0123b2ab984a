#include "platform/files/linux_line_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/linux_file_watch.h"

namespace veltrano {
namespace {

constexpr std::size_t kReadSize = 1 << 16;

// The reader holds no terminal, so the signals have none to give back or take again.
void NoTerminal() {}
constexpr TerminalSignalActions kNoTerminalActions{NoTerminal, NoTerminal, NoTerminal};

class FdTextLineReader : public TextLineReader {
 public:
  FdTextLineReader(int fd, bool owned, std::string name, bool follow, StopRequests& stops,
                   Waiter& waiter, const FileWatchMaker& make_watch)
      : fd_(fd),
        owned_(owned),
        name_(std::move(name)),
        follow_(follow),
        stops_(stops),
        waiter_(waiter) {
    buffer_.resize(kReadSize);
    if (follow_) {
      struct stat status {};
      follow_ = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
    }
    if (follow_) {
      file_watch_ = make_watch();
      // Standard input is watched as the file it was opened on.
      watch_id_ = file_watch_->Watch(owned_ ? name_ : "/proc/self/fd/" + std::to_string(fd_)).watch;
      // A request raises the attention, which ends the waiter's wait.
      watch_ = std::make_unique<ScopedStopWatch>(stops_);
    }
  }
  ~FdTextLineReader() override {
    watch_.reset();
    if (watch_id_ != kNoWatch) file_watch_->Unwatch(watch_id_);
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
      if (!waiting_) wake_ = BeforeWait();
      waiting_ = true;
      Wait();
    }
  }

  // Waits for the file to grow, for the moment the reader asked to be woken at, or for a request
  // to end; where the file has no watch, looks at it again after kFollowPollInterval.
  void Wait() {
    std::optional<WaitClock::time_point> until = wake_;
    if (watch_id_ == kNoWatch) {
      const auto look = WaitClock::now() + kFollowPollInterval;
      if (!until || look < *until) until = look;
    }
    const int fds[] = {watch_id_ == kNoWatch ? -1 : file_watch_->fd()};
    const WaitEnd end = waiter_.WaitUntil(until, fds);
    if (end == WaitEnd::kReady) {
      for (const FileChange& change : file_watch_->TakeChanges()) {
        // Moved away, the file is still read through its descriptor, looked at from now on.
        if (change.watch == watch_id_ && change.kind == FileChangeKind::kGone) {
          watch_id_ = kNoWatch;
        }
      }
    } else if (end == WaitEnd::kAttention && !stops_.requested()) {
      stops_.TakeAttention();  // a wake-up that asked for nothing
    }
    if (wake_ && WaitClock::now() >= *wake_) wake_ = BeforeWait();  // the moment has come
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
  Waiter& waiter_;
  std::unique_ptr<FileWatch> file_watch_;
  WatchId watch_id_ = kNoWatch;
  std::optional<WaitClock::time_point> wake_;  // the moment the reader asked to be woken at
  std::unique_ptr<ScopedStopWatch> watch_;
};

}  // namespace

LinuxLineInput::LinuxLineInput()
    : own_stops_(std::make_unique<LinuxStopRequests>(kNoTerminalActions)),
      stops_(*own_stops_),
      waiter_(SystemWaiter()),
      make_watch_([] { return std::make_unique<LinuxFileWatch>(); }) {}

LinuxLineInput::LinuxLineInput(StopRequests& stops)
    : LinuxLineInput(stops, SystemWaiter(), [] { return std::make_unique<LinuxFileWatch>(); }) {}

std::unique_ptr<TextLineReader> LinuxLineInput::Open(const std::string& name, bool follow) {
  if (name == kStandardInputName) {
    return std::make_unique<FdTextLineReader>(STDIN_FILENO, false, name, follow, stops_, waiter_,
                                              make_watch_);
  }
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw LineInputError("cannot open " + ShownInputName(name) + ": " + std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    throw LineInputError("cannot read " + ShownInputName(name) + ": " + std::strerror(EISDIR));
  }
  return std::make_unique<FdTextLineReader>(fd, true, name, follow, stops_, waiter_, make_watch_);
}

}  // namespace veltrano
