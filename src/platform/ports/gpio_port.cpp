// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ports/gpio_port.h"

#include <fcntl.h>
#include <gpiod.h>

#include <algorithm>
#include <cerrno>

#include "platform/ports/device_open_messages.h"
#include "platform/ports/line_levels.h"
#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

// The name the requested lines carry in the kernel (gpioinfo shows it).
constexpr const char* kGpioConsumer = "veltrano";

constexpr std::string_view kMissingAdvice = "gpiodetect lists the chips there are";
constexpr std::string_view kDeniedAdvice =
    "join the group that owns the chip device (often gpio: sudo usermod -aG gpio $USER, then log "
    "in again), or add a udev rule that gives a group of yours access to it";
constexpr std::string_view kNotChipReason = "not a GPIO chip";
constexpr std::string_view kBusyReason = "a line is held by another program";
constexpr std::string_view kBusyAdvice = "gpioinfo shows which; end that program first";
// What an open that failed tells the operator, by errno.
constexpr OpenErrorText kOpenErrorTexts[] = {
    {ENOENT, {}, kMissingAdvice},
    {ENODEV, {}, kMissingAdvice},
    {ENXIO, {}, kMissingAdvice},
    {EACCES, {}, kDeniedAdvice},
    {EPERM, {}, kDeniedAdvice},
    {ENOTTY, kNotChipReason, kMissingAdvice},
    {EINVAL, kNotChipReason, kMissingAdvice},
    {EBUSY, kBusyReason, kBusyAdvice},
};

[[noreturn]] void RefuseOpen(const std::string& chip, std::string_view setting_value, int error) {
  throw SettingsError(DeviceOpenErrorMessage(chip, setting_value, error, kOpenErrorTexts));
}

// How many events one read takes from a line's queue.
constexpr unsigned kEventBatch = 16;

// The ways the four lines are asked for, best first: events on both edges need an interrupt that
// some chips (an expander without one) lack; a bias needs a kernel of 5.5 or later.
struct LineRequest {
  bool events;
  bool bias;
};
constexpr LineRequest kLineRequests[] = {
    {true, true},
    {true, false},
    {false, true},
    {false, false},
};

// The errnos of a request that the chip or the kernel cannot serve in that way: the next way is
// tried. Any other (busy, not permitted) refuses the start.
bool TryNextRequest(int error) {
  return error == EINVAL || error == ENXIO || error == EOPNOTSUPP || error == ENOTSUP ||
         error == EIO;
}

std::uint8_t ByteOf(const std::array<int, kSignallingLineCount>& values) {
  return ComposeStatusByte({.forward_a = values[0] != 0,
                            .forward_b = values[1] != 0,
                            .backward_a = values[2] != 0,
                            .backward_b = values[3] != 0});
}

gpiod_chip* OpenChip(const std::string& chip) {
  if (chip.front() == '/') return gpiod_chip_open(chip.c_str());
  gpiod_chip* opened = gpiod_chip_open_by_name(chip.c_str());
  if (opened != nullptr || errno != ENOENT) return opened;
  // Not a device name: a chip label, which stays the same when the chips are numbered anew.
  return gpiod_chip_open_by_label(chip.c_str());
}

// The four lines of one request on an open chip, released with the chip.
class GpiodLineReader : public LineReader {
 public:
  explicit GpiodLineReader(gpiod_chip* chip) : chip_(chip) { gpiod_line_bulk_init(&lines_); }
  ~GpiodLineReader() override {
    if (requested_) gpiod_line_release_bulk(&lines_);
    gpiod_chip_close(chip_);
  }
  GpiodLineReader(const GpiodLineReader&) = delete;
  GpiodLineReader& operator=(const GpiodLineReader&) = delete;

  // Takes the lines at the offsets; 0 or an errno.
  int Request(std::array<unsigned, kSignallingLineCount> offsets) {
    if (gpiod_chip_get_lines(chip_, offsets.data(), offsets.size(), &lines_) == -1) return errno;
    int error = 0;
    for (const LineRequest& way : kLineRequests) {
      const int flags = way.bias ? GPIOD_LINE_REQUEST_FLAG_BIAS_PULL_DOWN : 0;
      const int result =
          way.events
              ? gpiod_line_request_bulk_both_edges_events_flags(&lines_, kGpioConsumer, flags)
              : gpiod_line_request_bulk_input_flags(&lines_, kGpioConsumer, flags);
      if (result == 0) {
        requested_ = true;
        if (way.events) TakeEventFds();
        return 0;
      }
      error = errno;
      if (!TryNextRequest(error)) break;
    }
    return error;
  }

  std::span<const int> EventFds() override { return {event_fds_.data(), event_fd_count_}; }

  LineEdges ReadEdges() override {
    LineEdges read;
    for (std::size_t i = 0; i < event_fd_count_; ++i) {
      gpiod_line* line = gpiod_line_bulk_get_line(&lines_, static_cast<unsigned>(i));
      gpiod_line_event events[kEventBatch];
      while (true) {
        const int count = gpiod_line_event_read_multiple(line, events, kEventBatch);
        if (count < 0) {
          if (errno != EAGAIN) read.error = errno;
          break;
        }
        for (int e = 0; e < count; ++e) {
          read.edges.push_back({i, events[e].event_type == GPIOD_LINE_EVENT_RISING_EDGE,
                                events[e].ts.tv_sec * 1'000'000'000LL + events[e].ts.tv_nsec});
        }
        if (static_cast<unsigned>(count) < kEventBatch) break;
      }
      if (read.error != 0) break;
    }
    return read;
  }

  unsigned LineCount() { return gpiod_chip_num_lines(chip_); }

  LineValues GetValues() override {
    LineValues reading;
    if (gpiod_line_get_value_bulk(&lines_, reading.values.data()) == -1) reading.error = errno;
    return reading;
  }

 private:
  // Each line's event queue, read without waiting: the waiting is the Waiter's.
  void TakeEventFds() {
    for (unsigned i = 0; i < kSignallingLineCount; ++i) {
      const int fd = gpiod_line_event_get_fd(gpiod_line_bulk_get_line(&lines_, i));
      if (fd < 0) continue;
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      event_fds_[i] = fd;
    }
    event_fd_count_ = kSignallingLineCount;
    for (int fd : event_fds_) {
      if (fd < 0) event_fd_count_ = 0;  // events on some lines only: read them all at a pace
    }
  }

  gpiod_chip* chip_;
  gpiod_line_bulk lines_;
  bool requested_ = false;
  std::array<int, kSignallingLineCount> event_fds_ = {-1, -1, -1, -1};
  std::size_t event_fd_count_ = 0;
};

}  // namespace

GpioStatusPort::GpioStatusPort(std::unique_ptr<LineReader> lines, std::string chip, Waiter& waiter)
    : lines_(std::move(lines)), chip_(std::move(chip)), waiter_(waiter), paced_(waiter) {}

LineValues GpioStatusPort::ReadValues() {
  return ReadFromDevice([this] { return lines_->GetValues(); }, "GPIO chip", chip_);
}

std::uint8_t GpioStatusPort::ReadStatusPort() {
  if (lines_->EventFds().empty()) {
    return paced_.Next([this] { return ByteOf(ReadValues().values); });
  }
  if (queued_.empty()) {
    auto read_edges = [this] {
      return ReadFromDevice([this] { return lines_->ReadEdges(); }, "GPIO chip", chip_).edges;
    };
    std::vector<LineEdge> edges = read_edges();
    if (edges.empty()) {
      const LineValues present = ReadValues();
      if (!started_ || ByteOf(present.values) != given_) {
        started_ = true;
        levels_ = present.values;
        given_ = ByteOf(present.values);
        return given_;
      }
      waiter_.WaitUntil(std::nullopt, lines_->EventFds());
      edges = read_edges();
    }
    TakeEdges(std::move(edges));
  }
  if (!queued_.empty()) {
    given_ = queued_.front();
    queued_.pop_front();
  }
  return given_;
}

// Each edge in the order of the kernel's times moves its line; every new byte is queued, and the
// lines' present values come last, so that the byte always ends at their present state.
void GpioStatusPort::TakeEdges(std::vector<LineEdge> edges) {
  std::stable_sort(edges.begin(), edges.end(), [](const LineEdge& a, const LineEdge& b) {
    return a.nanoseconds < b.nanoseconds;
  });
  std::array<int, kSignallingLineCount> levels = levels_;
  for (const LineEdge& edge : edges) {
    if (edge.line >= kSignallingLineCount) continue;
    levels[edge.line] = edge.rising ? 1 : 0;
    Queue(ByteOf(levels));
  }
  levels_ = ReadValues().values;
  Queue(ByteOf(levels_));
  started_ = true;
}

void GpioStatusPort::Queue(std::uint8_t value) {
  if (value != (queued_.empty() ? given_ : queued_.back())) queued_.push_back(value);
}

std::unique_ptr<LineReader> OpenGpioLines(const std::string& chip_name,
                                          const std::array<unsigned, kSignallingLineCount>& offsets,
                                          std::string_view setting_value,
                                          std::string_view setting_form) {
  gpiod_chip* chip = OpenChip(chip_name);
  if (chip == nullptr) RefuseOpen(chip_name, setting_value, errno);
  auto reader = std::make_unique<GpiodLineReader>(chip);
  unsigned line_count = reader->LineCount();
  for (unsigned offset : offsets) {
    if (offset >= line_count) {
      throw SettingsError(SettingText(kPortSettingName, setting_value) + ": line offset " +
                          std::to_string(offset) + " is beyond the " + std::to_string(line_count) +
                          " lines of " + chip_name + " (gpioinfo lists them); " +
                          std::string(setting_form));
    }
  }
  if (int error = reader->Request(offsets); error != 0) {
    RefuseOpen(chip_name, setting_value, error);
  }
  return reader;
}

}  // namespace veltrano
