// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/linux_line_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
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
                   std::size_t line_limit, Waiter& waiter, const FileWatchMaker& make_watch)
      : fd_(fd),
        owned_(owned),
        name_(std::move(name)),
        follow_(follow),
        stops_(stops),
        waiter_(waiter),
        line_limit_(line_limit) {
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
    if (folder_watch_ != kNoWatch) file_watch_->Unwatch(folder_watch_);
    if (owned_) ::close(fd_);
  }

  bool LastLineUnended() const override { return unended_; }
  bool StartedOver() override { return std::exchange(started_over_, false); }
  bool Stopped() const override { return stopped_; }
  std::uint64_t BytesRead() const override {
    return static_cast<std::uint64_t>(offset_) - (end_ - begin_);
  }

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
        stopped_ = true;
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
      if (superseded_) {
        at_end_ = true;  // read to its end after another took over
        return;
      }
      if (!asked_ && can_be_superseded()) {
        // Another file may have taken over already: it is asked once before the first wait,
        // once the folder's watch stands, so that nothing that comes between is missed.
        asked_ = true;
        WatchFolder();
        if (AskSuperseded()) continue;
      }
      if (!waiting_) wake_ = BeforeWait();
      waiting_ = true;
      Wait();
    }
  }

  // Waits for the file to grow, for the moment the reader asked to be woken at, or for a request
  // to end; where the file has no watch, looks at it again after kFollowPollInterval.
  // The folder where a file that takes over would appear is watched too; where it has no watch
  // it is looked at with the file, every kFollowPollInterval.
  void Wait() {
    const bool look_at_folder = can_be_superseded() && folder_watch_ == kNoWatch;
    std::optional<WaitClock::time_point> until = wake_;
    if (watch_id_ == kNoWatch || look_at_folder) {
      const auto look = WaitClock::now() + kFollowPollInterval;
      if (!until || look < *until) until = look;
    }
    const bool any_watch = watch_id_ != kNoWatch || folder_watch_ != kNoWatch;
    const int fds[] = {any_watch ? file_watch_->fd() : -1};
    const WaitEnd end = waiter_.WaitUntil(until, fds);
    bool folder_changed = false;
    if (end == WaitEnd::kReady) {
      for (const FileChange& change : file_watch_->TakeChanges()) {
        // Moved away, the file is still read through its descriptor, looked at from now on.
        if (change.watch == watch_id_ && change.kind == FileChangeKind::kGone) {
          watch_id_ = kNoWatch;
        }
        if (change.watch == folder_watch_ && change.name.empty() &&
            change.kind == FileChangeKind::kGone) {
          folder_watch_ = kNoWatch;
        }
        // An entry that came (not the writes to the folder's files, this one's among them).
        folder_changed = folder_changed || change.kind == FileChangeKind::kOverflow ||
                         (change.watch == folder_watch_ && folder_watch_ != kNoWatch &&
                          change.kind == FileChangeKind::kCreated);
      }
    } else if (end == WaitEnd::kAttention && !stops_.requested()) {
      stops_.TakeAttention();  // a wake-up that asked for nothing
    }
    if (can_be_superseded() && (folder_changed || look_at_folder)) AskSuperseded();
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
  std::size_t line_limit_;
  bool unended_ = false;     // the last line given had no line feed
  std::size_t scanned_ = 0;  // bytes after begin_ known to hold no line feed
  std::size_t lines_ = 0;    // lines given
  off_t offset_ = 0;         // bytes read from the file
  bool restart_ = false;     // the file shrank: say so before its lines begin again
  bool started_over_ = false;
  bool stopped_ = false;       // the reading ended at a request to end
  bool asked_ = false;         // whether another file took over was asked at the first end
  bool superseded_ = false;    // another file took over: this one is read to its end
  bool folder_tried_ = false;  // the superseding folder's watch was asked for
  WatchId folder_watch_ = kNoWatch;

  void WatchFolder() {
    if (folder_tried_) return;
    folder_tried_ = true;
    folder_watch_ = file_watch_->Watch(superseding_folder()).watch;
  }
  bool AskSuperseded() {
    superseded_ = superseded_ || Superseded();
    return superseded_;
  }
};

}  // namespace

LinuxLineInput::LinuxLineInput()
    : own_stops_(std::make_unique<LinuxStopRequests>(kNoTerminalActions)),
      stops_(*own_stops_),
      waiter_(SystemWaiter()),
      make_watch_([] { return std::make_unique<LinuxFileWatch>(); }) {}

LinuxLineInput::LinuxLineInput(StopRequests& stops)
    : LinuxLineInput(stops, SystemWaiter(), [] { return std::make_unique<LinuxFileWatch>(); }) {}

bool LinuxLineInput::WaitUntil(const std::string& path, const std::function<bool()>& ready) {
  if (ready()) return true;
  const std::unique_ptr<FileWatch> watch = make_watch_();
  const ScopedStopWatch stop_watch(stops_);  // a request raises the attention, ending the wait
  // The path itself (a folder that is there, whose entries are to come) and the folder it
  // appears in; either watch is asked for again while it has none.
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) parent = ".";
  const std::string paths[] = {path, parent.string()};
  WatchId ids[] = {kNoWatch, kNoWatch};
  bool holds = false;
  while (!stops_.requested()) {
    bool all_watched = true;
    for (std::size_t i = 0; i < std::size(paths); ++i) {
      if (ids[i] == kNoWatch) ids[i] = watch->Watch(paths[i]).watch;
      all_watched = all_watched && ids[i] != kNoWatch;
    }
    // Asked after the watches stand, so that nothing between is missed.
    holds = ready();
    if (holds) break;
    std::optional<WaitClock::time_point> until;
    if (!all_watched) until = WaitClock::now() + kFollowPollInterval;
    const int fds[] = {watch->fd()};
    const WaitEnd end = waiter_.WaitUntil(until, fds);
    if (end == WaitEnd::kReady) {
      for (const FileChange& change : watch->TakeChanges()) {
        for (WatchId& id : ids) {
          if (change.watch == id && change.name.empty() && change.kind == FileChangeKind::kGone) {
            id = kNoWatch;
          }
        }
      }
    } else if (end == WaitEnd::kAttention && !stops_.requested()) {
      stops_.TakeAttention();
    }
  }
  for (const WatchId id : ids) {
    if (id != kNoWatch) watch->Unwatch(id);
  }
  return holds && !stops_.requested();
}

std::unique_ptr<TextLineReader> LinuxLineInput::Open(const std::string& name, bool follow) {
  if (name == kStandardInputName) {
    return std::make_unique<FdTextLineReader>(STDIN_FILENO, false, name, follow, stops_,
                                              line_limit_, waiter_, make_watch_);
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
  return std::make_unique<FdTextLineReader>(fd, true, name, follow, stops_, line_limit_, waiter_,
                                            make_watch_);
}

}  // namespace veltrano
