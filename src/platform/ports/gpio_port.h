// SPDX-License-Identifier: GPL-3.0-or-later
// The status byte from four GPIO input lines of a GPIO chip
// (VELTRANO_PORT=gpio:CHIP:FA,FB,BA,BB, the lines of forward a, forward b, backward a and
// backward b by their offsets on the chip), read together through one request that is held for
// the whole run. LineReader is the kernel interface, so that a test double can stand in. The lines
// are requested with edge events on both edges: while they stand still a read waits for an event
// or a key, and each event is a change; lines that give no events are read at a pace.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/line_code.h"
#include "platform/ports/paced_reads.h"
#include "platform/ports/status_port.h"
#include "platform/process/wait.h"

namespace veltrano {

// One reading of the four lines, in the order of the setting (1 = high), or the errno of a
// failed read.
struct LineValues {
  std::array<int, kSignallingLineCount> values{};
  int error = 0;
};

// One edge on one of the four lines, as the kernel queued it.
struct LineEdge {
  std::size_t line = 0;  // 0 to 3, in the order of the setting
  bool rising = false;
  std::int64_t nanoseconds = 0;  // the kernel's time of the edge
};

// The edges waiting on the lines, or the errno of a failed read.
struct LineEdges {
  std::vector<LineEdge> edges;
  int error = 0;
};

class LineReader {
 public:
  virtual ~LineReader() = default;
  // The current values of the four requested lines, at once; never waits.
  virtual LineValues GetValues() = 0;
  // The descriptors that are readable while an edge waits; none where the lines give no events.
  virtual std::span<const int> EventFds() { return {}; }
  // Every edge waiting, at once (none waiting: empty); never waits.
  virtual LineEdges ReadEdges() { return {}; }
};

class GpioStatusPort : public StatusPort {
 public:
  // chip names the device in the DeviceLost text.
  GpioStatusPort(std::unique_ptr<LineReader> lines, std::string chip,
                 Waiter& waiter = SystemWaiter());
  // With edge events: the byte of each edge in the order of their times (the lines' present
  // values last), one a read; while nothing has happened, waits for an edge or a key.
  std::uint8_t ReadStatusPort() override;

 private:
  LineValues ReadValues();
  void TakeEdges(std::vector<LineEdge> edges);
  void Queue(std::uint8_t value);

  std::unique_ptr<LineReader> lines_;
  std::string chip_;
  Waiter& waiter_;
  PacedReads paced_;
  bool started_ = false;
  std::array<int, kSignallingLineCount> levels_{};  // the lines as the last values read
  std::uint8_t given_ = 0;                          // the byte the last read gave
  std::deque<std::uint8_t> queued_;                 // bytes of edges not given yet
};

// Opens the chip and requests the four lines as inputs with pull-downs (plain inputs where the
// kernel cannot set a bias) and with events on both edges (none where the chip cannot give
// them), for as long as the reader lives: the chip (a name, a path or a label) and the offsets of
// forward a, forward b, backward a and backward b. setting_value is the whole VELTRANO_PORT
// value, and setting_form the form it must take, for the messages. Throws SettingsError when the
// chip is missing or not permitted, an offset is beyond its lines, or a line is held by another
// program.
std::unique_ptr<LineReader> OpenGpioLines(const std::string& chip_name,
                                          const std::array<unsigned, kSignallingLineCount>& offsets,
                                          std::string_view setting_value,
                                          std::string_view setting_form);

}  // namespace veltrano
