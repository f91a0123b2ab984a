// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/e1/pseudowire_pair.h"

#include <optional>

#include "decode/e1/frame_rules.h"

namespace veltrano::e1 {

// Sorts captured frames by destination port into two reorder windows and passes what each window
// releases to the span decoder. Take and Finish both fill the shared pieces_, which Deliver then
// reads together with the window's running counts. The flags and totals already reported are kept
// for each direction, so only changes become observations. Finish belongs after the last Take, as
// it empties the windows.
void PseudowirePair::Take(std::span<const std::uint8_t> frame, int link_type, std::int64_t time_us,
                          SpanDecoder& decoder) {
  const auto satop = ParseSatopFrame(frame, link_type);
  if (!satop) return;
  int d = satop->destination_port == ports_[0] ? 0 : satop->destination_port == ports_[1] ? 1 : -1;
  if (d < 0) return;
  last_time_us_ = time_us;
  // One Take can release no piece or several, so the buffer is emptied first, or earlier pieces
  // would be fed twice.
  pieces_.clear();
  order_[d].Take(*satop, time_us, pieces_);
  Deliver(d, time_us, decoder);
}

void PseudowirePair::Finish(SpanDecoder& decoder) {
  for (int d = 0; d < kDirections; ++d) {
    pieces_.clear();
    order_[d].Finish(pieces_);
    Deliver(d, last_time_us_, decoder);
  }
}

void PseudowirePair::Deliver(int d, std::int64_t time_us, SpanDecoder& decoder) {
  const Direction direction = static_cast<Direction>(d);
  for (const PseudowireOrder::Piece& piece : pieces_) {
    Flag(direction, 'L', piece.local_failure, piece.time_us, local_[d], decoder);
    Flag(direction, 'R', piece.remote_failure, piece.time_us, remote_[d], decoder);
    std::optional<std::int64_t> first_ns;
    if (!piece.lost) {
      // The packet's time is taken as the end of its octets, so their duration is subtracted: 256
      // octets last 1,000,000 ns, and the first began 1 ms earlier. A lost piece keeps no time and
      // follows on at the line's rate.
      first_ns = piece.time_us * 1000 -
                 static_cast<std::int64_t>(piece.octets.size()) * kFrameNanoseconds / kFrameOctets;
    }
    if (piece.local_failure && !piece.lost) {
      // Not E1 data: the attachment circuit has failed; all ones stand in for it.
      filler_.assign(piece.octets.size(), kLostOctet);
      decoder.Feed(direction, filler_, first_ns);
    } else {
      decoder.Feed(direction, piece.octets, first_ns);
    }
  }
  const PseudowireOrder::Counts& counts = order_[d].counts();
  Count(direction, AlarmKind::kPacketsLost, counts.lost, lost_[d], time_us, decoder);
  Count(direction, AlarmKind::kPacketsReordered, counts.reordered, reordered_[d], time_us, decoder);
}

void PseudowirePair::Flag(Direction direction, char flag, bool on, std::int64_t time_us,
                          bool& shown, SpanDecoder& decoder) {
  // Both flags start as false, so a first packet with the flag clear reports nothing.
  if (on == shown) return;
  shown = on;
  decoder.Add(Observation::OfAlarm(time_us, {flag == 'L' ? AlarmKind::kPseudowireLocalFailure
                                                         : AlarmKind::kPseudowireRemoteFailure,
                                             direction, static_cast<std::uint16_t>(on ? 1 : 0)}));
}

void PseudowirePair::Count(Direction direction, AlarmKind kind, std::int64_t now,
                           std::int64_t& shown, std::int64_t time_us, SpanDecoder& decoder) {
  if (now == shown) return;
  // One packet's delivery counts fewer than 32768 (AlarmChange::amount).
  decoder.Add(
      Observation::OfAlarm(time_us, {kind, direction, static_cast<std::uint16_t>(now - shown)}));
  // The counts are running totals; remembering the reported one makes the next amount a
  // difference: 5 shown and 7 now gives 2.
  shown = now;
}

}  // namespace veltrano::e1
