// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/quoted_text.h"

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

// An open trace file, closed at the end of its scope.
class TraceFile {
 public:
  TraceFile(const std::string& path, std::string_view named_by)
      : path_(path), named_by_(named_by) {}
  ~TraceFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  [[noreturn]] void Refuse(std::string_view reason) const {
    throw TraceError("cannot read the trace " + ShownText(path_) + ": " + std::string(reason) +
                     "; check the file named in " + named_by_);
  }
  [[noreturn]] void RefuseErrno(int error) const { Refuse(std::strerror(error)); }

  // Only a regular file within the limit is a trace. It is looked at before it is opened (a
  // device is never opened) and again once open; the open does not wait (a FIFO would).
  void Open() {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) RefuseErrno(errno);
    CheckKindAndSize(info);
    do {
      fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) RefuseErrno(errno);
    if (::fstat(fd_, &info) != 0) RefuseErrno(errno);
    CheckKindAndSize(info);
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) RefuseErrno(errno);
  }

  // Calls take(block) for each block of the file from its start.
  template <typename Take>
  void ReadBlocks(std::vector<char>& buffer, Take take) {
    if (::lseek(fd_, 0, SEEK_SET) != 0) RefuseErrno(errno);
    std::int64_t total = 0;
    while (true) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n == 0) return;
      if (n < 0) {
        if (errno == EINTR) continue;
        RefuseErrno(errno);
      }
      total += n;
      if (total > kTraceFileLimit) RefuseTooLarge();
      take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
  }

 private:
  void CheckKindAndSize(const struct stat& info) const {
    if (!S_ISREG(info.st_mode)) {
      Refuse(std::string(KindOf(info.st_mode)) + ", not a regular file; a trace is a file");
    }
    if (info.st_size > kTraceFileLimit) RefuseTooLarge();
  }
  [[noreturn]] void RefuseTooLarge() const {
    Refuse("larger than " + std::to_string(kTraceFileLimit) + " bytes, the limit of a trace");
  }

  std::string path_;
  std::string named_by_;
  int fd_ = -1;
};

}  // namespace

std::vector<Observation> LoadTraceFile(const std::string& path, std::string_view named_by,
                                       std::string* torn_warning) {
  TraceFile file(path, named_by);
  file.Open();
  std::vector<char> buffer(kTraceReadBlock);

  // First the lines long enough to hold an event, so the events take what they need and no more.
  std::size_t event_lines = 0;
  std::size_t line_length = 0;
  file.ReadBlocks(buffer, [&](std::string_view block) {
    const char* at = block.data();
    const char* end = at + block.size();
    while (const char* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at))) {
      line_length += static_cast<std::size_t>(line_end - at);
      if (line_length >= kShortestEventLine) ++event_lines;
      line_length = 0;
      at = line_end + 1;
    }
    line_length += static_cast<std::size_t>(end - at);
  });
  if (line_length >= kShortestEventLine) ++event_lines;

  std::vector<Observation> events;
  events.reserve(event_lines);
  TraceReader reader(path);
  std::string carried;  // the start of a line that goes on in the next block
  auto feed = [&](std::string_view line) {
    if (line.size() > kTraceLineLimit) {
      throw TraceError("trace " + ShownText(path) + " line " +
                       std::to_string(reader.line_number() + 1) + ": longer than " +
                       std::to_string(kTraceLineLimit) + " bytes, the limit of a line");
    }
    if (std::optional<Observation> event = reader.Feed(line);
        event && event->kind == Observation::Kind::kLineBits) {
      events.push_back(*event);  // a mark has no place in a replay
    }
  };
  file.ReadBlocks(buffer, [&](std::string_view block) {
    const char* at = block.data();
    const char* end = at + block.size();
    while (const char* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at))) {
      const std::string_view piece(at, static_cast<std::size_t>(line_end - at));
      if (carried.empty()) {
        feed(piece);
      } else {
        carried += piece;
        feed(carried);
        carried.clear();
      }
      at = line_end + 1;
    }
    carried.append(at, end);
    if (carried.size() > kTraceLineLimit) feed(carried);
  });
  if (!carried.empty()) {
    try {
      feed(carried);
    } catch (const TraceError& error) {
      if (events.empty()) throw;
      if (torn_warning != nullptr) *torn_warning = TornLastLineWarning(error.what());
    }
  }
  if (events.empty()) {
    throw TraceError("trace " + ShownText(path) +
                     " holds no event; give at least one line \"HH:MM:SS.f VALUE\"");
  }
  return events;
}

}  // namespace veltrano
