// SPDX-License-Identifier: GPL-3.0-or-later
// The sources of an E1 span: two raw E1 files, a capture of two SAToP pseudowires, or the same
// live from an interface (platform/ports/span_setting.h). A source decodes both directions
// (decode/e1/receiver.h) and gives the span's events in the order of their times: the channels' changes
// in the monitor's four bits, the alarms of each direction and the pseudowires' lost and
// reordered packets and flags. Times are microseconds since 1970 (UTC).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/e1/receiver.h"
#include "decode/e1/satop.h"
#include "decode/e1/span.h"
#include "platform/capture/packet_capture.h"
#include "platform/ports/span_setting.h"

namespace veltrano {

// A file of raw octets, read from its start.
class OctetFile {
 public:
  virtual ~OctetFile() = default;
  // Reads up to octets.size() octets; 0 at the end. Throws CaptureError.
  virtual std::size_t Read(std::span<std::uint8_t> octets) = 0;
  virtual std::int64_t size() const = 0;
  // The time of its last modification, microseconds since 1970 (UTC).
  virtual std::int64_t modified_us() const = 0;
};

class OctetFileOpener {
 public:
  virtual ~OctetFileOpener() = default;
  // Throws CaptureError naming the file when it cannot be opened or is not a regular file.
  virtual std::unique_ptr<OctetFile> Open(const std::string& path) = 0;
};

class LinuxOctetFileOpener : public OctetFileOpener {
 public:
  std::unique_ptr<OctetFile> Open(const std::string& path) override;
};

// What a span source opens its files and captures with.
struct SpanOpeners {
  OctetFileOpener& files;
  CaptureOpener& captures;
};

// How much of each direction must show E1 frames before a source is taken: its first second.
inline constexpr std::int64_t kSpanCheckOctets = 8000 * 32;
// How many SAToP packets are looked at to find the two pseudowires when no ports are named.
inline constexpr int kFlowDiscoveryPackets = 64;

class SpanSource {
 public:
  virtual ~SpanSource() = default;
  // Appends the next events, in time order, to out: true while more may come (a live source
  // returns after a short period without packets, perhaps with none), false at the end of the
  // input (every event given). Throws CaptureError.
  virtual bool Read(std::vector<Observation>& out) = 0;
  // A line for standard error about what the source chose (which flow is forward), or empty.
  virtual std::string notice() const { return {}; }
};

// Opens the source of span, value being the whole setting (for the messages), and reads the
// start of its input to check it: a file that cannot be read, a capture without a pair of SAToP
// pseudowires, and input without E1 frames in both directions are refused with CaptureError,
// one line naming the file and the fault, before any event is given.
std::unique_ptr<SpanSource> OpenSpanSource(const SpanSetting& span, std::string_view value,
                                           SpanOpeners openers);

// The two directions decoded and joined into span events in time order (the part of a source
// that does not read): a direction's octets come with the time of their first octet.
class SpanDecoder {
 public:
  // The octets of direction, the first of them at first_time_ns (ns since 1970); when not
  // given, they follow on from the octets before at the line's rate.
  void Feed(e1::Direction direction, std::span<const std::uint8_t> octets,
            std::optional<std::int64_t> first_time_ns);
  void Add(const Observation& event);  // a pseudowire's event, at its time
  // Moves the events that nothing can come before any more to out, in time order; everything
  // when finished.
  void Release(std::vector<Observation>& out, bool finished);
  const e1::Receiver& receiver(e1::Direction direction) const {
    return directions_[static_cast<int>(direction)].receiver;
  }

 private:
  struct Segment {
    std::int64_t first_octet;
    std::int64_t first_time_ns;
  };
  struct Timed {
    std::int64_t time_us;
    e1::Direction direction;
    e1::ReceiverEvent event;
    bool pseudowire;
    Observation span_event;
  };
  struct DirectionState {
    e1::Receiver receiver;
    std::deque<Segment> timeline;
    std::vector<e1::ReceiverEvent> events;
  };
  std::int64_t TimeUs(const DirectionState& direction, std::int64_t octet) const;

  std::array<DirectionState, e1::kDirections> directions_;
  std::vector<Timed> pending_;
  e1::SpanChannels channels_;
};

}  // namespace veltrano
