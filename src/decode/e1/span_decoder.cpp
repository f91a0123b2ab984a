// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/e1/span_decoder.h"

#include <algorithm>
#include <cstddef>

#include "decode/e1/frame_rules.h"

namespace veltrano::e1 {
namespace {

// The octets behind the last one fed that a receiver may still report events of (a multiframe
// waits for the signal after it; the search window).
constexpr std::int64_t kReceiverLookbackOctets = (2 * kMultiframeFrames + 4) * kFrameOctets;

}  // namespace

void SpanDecoder::Feed(Direction direction, std::span<const std::uint8_t> octets,
                       std::optional<std::int64_t> first_time_ns) {
  DirectionState& state = directions_[static_cast<int>(direction)];
  state.timeline.Mark(state.receiver.octets_fed(), first_time_ns);
  if (state.voice) state.voice->Keep(octets);
  state.events.clear();
  state.receiver.Feed(octets, state.events);
  for (const ReceiverEvent& event : state.events) {
    pending_.push_back({state.timeline.TimeUs(event.octet), direction, event, false, {}});
  }
  if (state.voice) {
    state.voice->Hand(direction, state.timeline, state.receiver.position(), *voice_tap_);
  }
}

void SpanDecoder::SetVoiceTap(VoiceTap* tap) {
  voice_tap_ = tap;
  for (DirectionState& state : directions_) {
    state.voice =
        tap != nullptr ? std::make_unique<VoiceSlicer>(state.receiver.octets_fed()) : nullptr;
    state.receiver.SetFrameTap(state.voice.get());
  }
}

void SpanDecoder::Add(const Observation& event) {
  pending_.push_back({event.time, event.alarm().direction, {}, true, event});
}

void SpanDecoder::Release(std::vector<Observation>& out, bool finished) {
  std::int64_t horizon = INT64_MAX;
  if (!finished) {
    for (const DirectionState& state : directions_) {
      if (state.timeline.empty()) {
        horizon = INT64_MIN;
        break;
      }
      horizon = std::min(
          horizon, state.timeline.TimeUs(state.receiver.octets_fed() - kReceiverLookbackOctets));
    }
  }
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Timed& a, const Timed& b) { return a.time_us < b.time_us; });
  std::size_t released = 0;
  for (; released < pending_.size() && pending_[released].time_us < horizon; ++released) {
    const Timed& timed = pending_[released];
    if (timed.pseudowire) {
      out.push_back(timed.span_event);
    } else if (timed.event.kind == ReceiverEvent::Kind::kChannel) {
      channels_.Take(timed.direction, timed.event, timed.time_us, out);
    } else {
      out.push_back(AlarmObservation(timed.direction, timed.event, timed.time_us));
    }
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(released));
}

}  // namespace veltrano::e1
