// SPDX-License-Identifier: GPL-3.0-or-later
// The assembly of a span: its two directions decoded (decode/e1/receiver.h), each timed by its
// octet timeline, and joined with the pseudowires' own events into span events in the order of
// their times. A pure function of the octets and times fed: the sources read, this decodes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "decode/e1/octet_timeline.h"
#include "decode/e1/receiver.h"
#include "decode/e1/span.h"
#include "decode/e1/voice_tap.h"

namespace veltrano::e1 {

class SpanDecoder {
 public:
  SpanDecoder() = default;
  SpanDecoder(const SpanDecoder&) = delete;
  SpanDecoder& operator=(const SpanDecoder&) = delete;

  // The octets of direction, the first of them at first_time_ns (ns since 1970); when not
  // given, they follow on from the octets before at the line's rate.
  void Feed(Direction direction, std::span<const std::uint8_t> octets,
            std::optional<std::int64_t> first_time_ns);
  void Add(const Observation& event);  // a pseudowire's alarm observation, at its time
  // Moves the events that nothing can come before any more to out, in time order; everything
  // when finished.
  void Release(std::vector<Observation>& out, bool finished);
  const Receiver& receiver(Direction direction) const {
    return directions_[static_cast<int>(direction)].receiver;
  }
  // Hands every channel's voice octets of the frames taken from now on to tap, as each feed
  // decodes them (nullptr: to none). The tap outlives the decoder or is set to nullptr first.
  void SetVoiceTap(VoiceTap* tap);

 private:
  struct Timed {
    std::int64_t time_us;
    Direction direction;
    ReceiverEvent event;
    bool pseudowire;
    Observation span_event;
  };
  struct DirectionState {
    Receiver receiver;
    OctetTimeline timeline;
    std::vector<ReceiverEvent> events;
    std::unique_ptr<VoiceSlicer> voice;  // while there is a tap
  };

  std::array<DirectionState, kDirections> directions_;
  std::vector<Timed> pending_;
  SpanChannels channels_;
  VoiceTap* voice_tap_ = nullptr;
};

}  // namespace veltrano::e1
