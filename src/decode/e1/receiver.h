// SPDX-License-Identifier: GPL-3.0-or-later
// One direction of an E1 with channel-associated signalling, received from its octets: frame
// alignment found at any octet and any of the 8 bit offsets (a pseudowire's octets need not be
// the line's), kept and lost as G.706 says, the CAS multiframe in timeslot 16, the alarms, and
// the abcd bits of the 30 channels. A pure function of the octets fed (no I/O, no clock): every
// event names the octet of the stream it belongs to, counted from 0 at the first octet fed, and
// the caller turns that into a time. The rules are those of e1/frame_rules.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/observation.h"
#include "decode/e1/frame_rules.h"

namespace veltrano::e1 {

// The alarms of a direction: the first kAlarmKinds of the observations' (core/observation.h).
using Alarm = AlarmKind;
inline constexpr int kAlarmKinds = static_cast<int>(AlarmKind::kRemoteMultiframeAlarm) + 1;

struct ReceiverEvent {
  enum class Kind : std::uint8_t { kChannel, kAlarm };
  Kind kind = Kind::kChannel;
  // The stream octet of the event: for a channel, the first octet of the timeslot 16 that
  // carried its bits; for an alarm, the octet at which it was decided.
  std::int64_t octet = 0;
  int channel = 0;        // kChannel: 1 to 30
  std::uint8_t abcd = 0;  // kChannel: the nibble, a in bit 3
  Alarm alarm{};          // kAlarm
  bool active = false;    // kAlarm: raised (true) or cleared
  friend bool operator==(const ReceiverEvent&, const ReceiverEvent&) = default;
};

// What a receiver hands on of the frames it takes while frame aligned: where each begins, so
// that the octets of its timeslots can be read from the stream (decode/e1/voice_tap.h). A frame
// is taken once its timeslots 0 and 16 have been read; its later octets may come in the next
// feed.
class FrameTap {
 public:
  virtual ~FrameTap() = default;
  // count frames one after another, the first beginning at stream bit first_bit.
  virtual void Frames(std::int64_t first_bit, std::int64_t count) = 0;
};

class Receiver {
 public:
  // Decodes octets, the next ones of the stream, and appends the events they complete to out:
  // alarms as they are decided, the channel changes of a multiframe when the next multiframe
  // alignment signal confirms it. Keeps at most a few frames of octets between calls.
  void Feed(std::span<const std::uint8_t> octets, std::vector<ReceiverEvent>& out);

  std::int64_t octets_fed() const { return fed_; }
  // The stream octet the receiver looks at next: no frame it takes later begins before it.
  std::int64_t position() const { return Position(); }
  // Hands the frames taken from now on to tap (nullptr: to none).
  void SetFrameTap(FrameTap* tap) { tap_ = tap; }
  bool frame_aligned() const { return aligned_; }
  bool multiframe_aligned() const { return mf_aligned_; }
  // The bit offset of the frames within the octets (0 to 7), while aligned.
  int bit_offset() const { return static_cast<int>(frame_bit_ & 7); }
  // Whether an alarm stands.
  bool alarm(Alarm kind) const { return alarms_[static_cast<int>(kind)]; }
  // The frame alignments found so far (the first one included).
  std::int64_t alignments() const { return alignments_; }

 private:
  struct View;
  void Run(const View& view, std::int64_t stop_before, std::vector<ReceiverEvent>& out);
  void Hunt(const View& view, std::vector<ReceiverEvent>& out);
  void Frame(const View& view, std::vector<ReceiverEvent>& out);
  void QuietFrames(const View& view, std::int64_t stop_before);
  void ForgetQuiet();
  void Multiframe(std::uint8_t ts16, std::int64_t octet, std::vector<ReceiverEvent>& out);
  void LoseMultiframe(std::int64_t octet, std::vector<ReceiverEvent>& out);
  void Raise(Alarm kind, bool active, std::int64_t octet, std::vector<ReceiverEvent>& out);
  // A remote alarm's bit read again: the alarm changes once the other value has stood in
  // kRemoteAlarmConfirm readings running (count keeps them).
  void Confirm(Alarm kind, bool value, int& count, std::int64_t octet,
               std::vector<ReceiverEvent>& out);
  void CountAisOctet(std::uint8_t octet, std::int64_t position, std::vector<ReceiverEvent>& out);
  std::int64_t Position() const { return aligned_ ? frame_bit_ >> 3 : hunt_octet_; }

  FrameTap* tap_ = nullptr;
  std::int64_t fed_ = 0;
  std::vector<std::uint8_t> carry_;  // the octets from carry_base_ to fed_ not yet used up
  std::int64_t carry_base_ = 0;

  // Frame alignment.
  bool aligned_ = false;
  bool ever_aligned_ = false;
  std::int64_t alignments_ = 0;
  std::int64_t frame_bit_ = 0;  // aligned: the stream bit where the next frame begins
  bool expect_fas_ = true;      // aligned: whether the next frame carries the FAS
  int wrong_fas_ = 0;
  std::int64_t hunt_octet_ = 0;  // hunting: the next octet to try (at its 8 offsets)
  std::int64_t hunt_from_ = 0;   // hunting: where this search began
  int remote_count_ = 0;

  // AIS, counted while hunting.
  int ais_zeros_ = 0;
  int ais_octets_ = 0;
  int ais_low_periods_ = 0;
  int ais_high_periods_ = 0;

  // Multiframe alignment.
  bool mf_aligned_ = false;
  int mf_frame_ = 0;
  int wrong_mas_ = 0;
  std::uint8_t mf_or_ = 0;
  bool mf_whole_ = false;  // mf_or_ covers a whole multiframe
  int previous_ts16_ = -1;
  std::int64_t frames_without_mf_ = 0;
  int remote_mf_count_ = 0;

  // The octets of the last right frames, for the frames that repeat them (every frame of a steady
  // line): timeslot 0 of a frame with and one without the signal, timeslot 16 of frames 1 to 15
  // of the multiframe; -1 where not known.
  int quiet_fas_ = -1;
  int quiet_nfas_ = -1;
  std::array<int, kMultiframeFrames> quiet_ts16_{};

  std::array<bool, kAlarmKinds> alarms_{};
  std::array<int, kChannels + 1> abcd_{};  // -1: not yet known
  // The changes of the multiframe under way, given when the next multiframe alignment signal is
  // right (so that the all ones of a fault before frame alignment is lost are no change).
  std::vector<ReceiverEvent> unconfirmed_;
  bool abcd_init_ = false;
};

}  // namespace veltrano::e1
