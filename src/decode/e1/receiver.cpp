// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/e1/receiver.h"

#include <algorithm>
#include <bit>

namespace veltrano::e1 {

// Octets of the stream from base to end, at data.
struct Receiver::View {
  const std::uint8_t* data;
  std::int64_t base;
  std::int64_t end;
  // The 8 bits that begin at stream bit `bit` (its octet and, at an offset, the next one within
  // the view).
  std::uint8_t BitsAt(std::int64_t bit) const {
    const std::int64_t octet = bit >> 3;
    const int offset = static_cast<int>(bit & 7);
    const std::uint8_t* p = data + (octet - base);
    if (offset == 0) return p[0];
    return static_cast<std::uint8_t>((p[0] << offset) | (p[1] >> (8 - offset)));
  }
};

namespace {

// The octets after a position that a step needs in view: hunting looks at three frames (and the
// octet after them for an offset), an aligned frame at its timeslots 0 and 16.
constexpr std::int64_t kHuntNeeds = 2 * kFrameOctets + 2;
constexpr std::int64_t kFrameNeeds = kSignallingTimeslot + 2;

}  // namespace

void Receiver::Feed(std::span<const std::uint8_t> octets, std::vector<ReceiverEvent>& out) {
  if (!abcd_init_) {
    abcd_.fill(-1);
    ForgetQuiet();
    abcd_init_ = true;
  }
  const std::int64_t input_base = fed_;
  fed_ += static_cast<std::int64_t>(octets.size());
  // The kept octets and the start of the new ones, joined, for the steps that begin in the kept.
  if (!carry_.empty()) {
    const std::size_t joined = std::min<std::size_t>(octets.size(), 4 * kFrameOctets);
    carry_.insert(carry_.end(), octets.begin(), octets.begin() + joined);
    const View view{carry_.data(), carry_base_, carry_base_ + std::ssize(carry_)};
    Run(view, input_base, out);
  }
  const View input{octets.data(), input_base, fed_};
  if (Position() >= input_base) Run(input, fed_, out);
  // Keep what the next step needs.
  const std::int64_t keep = std::min(Position(), fed_);
  std::vector<std::uint8_t> kept;
  if (keep >= input_base) {
    kept.assign(octets.begin() + (keep - input_base), octets.end());
  } else {
    // Everything new was joined to the kept octets.
    kept.assign(carry_.begin() + (keep - carry_base_), carry_.end());
  }
  carry_ = std::move(kept);
  carry_base_ = keep;
}

void Receiver::Run(const View& view, std::int64_t stop_before, std::vector<ReceiverEvent>& out) {
  while (true) {
    const std::int64_t position = Position();
    if (position >= stop_before) return;
    if (aligned_) {
      if (position + kFrameNeeds > view.end) return;
      QuietFrames(view, stop_before);
      if (Position() >= stop_before || Position() + kFrameNeeds > view.end) return;
      Frame(view, out);
    } else {
      if (position + kHuntNeeds > view.end) return;
      Hunt(view, out);
    }
  }
}

void Receiver::ForgetQuiet() {
  quiet_fas_ = -1;
  quiet_nfas_ = -1;
  quiet_ts16_.fill(-1);
}

// The frames that repeat the last right ones octet for octet, at an octet boundary, between
// multiframe alignment signals, while nothing is being counted: they change nothing but the
// frame and multiframe counts, and are passed over in a tight loop.
void Receiver::QuietFrames(const View& view, std::int64_t stop_before) {
  if ((frame_bit_ & 7) != 0 || !mf_aligned_ || wrong_fas_ != 0 || remote_count_ != 0 ||
      wrong_mas_ != 0 || remote_mf_count_ != 0) {
    return;
  }
  std::int64_t octet = frame_bit_ >> 3;
  const std::int64_t first_octet = octet;
  const std::uint8_t* p = view.data + (octet - view.base);
  // Frame 0 is quiet too when it repeats the last right signal, no change of the multiframe
  // before waits for it, and that multiframe's timeslot 16 was not all zeros.
  const int mas = unconfirmed_.empty() ? quiet_ts16_[0] : -1;
  const int ts0[2] = {quiet_nfas_, quiet_fas_};
  int expect_fas = expect_fas_ ? 1 : 0;
  int frame = mf_frame_;
  std::uint8_t seen = mf_or_;
  bool whole = mf_whole_;
  while (octet < stop_before && octet + kFrameNeeds <= view.end) {
    const int next = frame + 1 == kMultiframeFrames ? 0 : frame + 1;
    const std::uint8_t ts16 = p[kSignallingTimeslot];
    if (p[0] != ts0[expect_fas]) break;
    if (next == 0) {
      if (ts16 != mas || (whole && seen == 0)) break;
      seen = ts16;
      whole = true;
    } else {
      if (ts16 != quiet_ts16_[next]) break;
      seen |= ts16;
    }
    frame = next;
    expect_fas ^= 1;
    p += kFrameOctets;
    octet += kFrameOctets;
  }
  if (tap_ != nullptr && octet != first_octet) {
    tap_->Frames(first_octet * 8, (octet - first_octet) / kFrameOctets);
  }
  mf_or_ = seen;
  mf_whole_ = whole;
  mf_frame_ = frame;
  expect_fas_ = expect_fas != 0;
  frame_bit_ = octet * 8;
}

void Receiver::Raise(Alarm kind, bool active, std::int64_t octet, std::vector<ReceiverEvent>& out) {
  bool& stands = alarms_[static_cast<int>(kind)];
  if (stands == active) return;
  stands = active;
  ReceiverEvent event;
  event.kind = ReceiverEvent::Kind::kAlarm;
  event.octet = octet;
  event.alarm = kind;
  event.active = active;
  out.push_back(event);
}

void Receiver::Confirm(Alarm kind, bool value, int& count, std::int64_t octet,
                       std::vector<ReceiverEvent>& out) {
  if (value == alarm(kind)) {
    count = 0;
  } else if (++count >= kRemoteAlarmConfirm) {
    Raise(kind, value, octet, out);
    count = 0;
  }
}

void Receiver::CountAisOctet(std::uint8_t octet, std::int64_t position,
                             std::vector<ReceiverEvent>& out) {
  ais_zeros_ += 8 - std::popcount(octet);
  if (++ais_octets_ < kAisPeriodOctets) return;
  if (ais_zeros_ < kAisZeros) {
    ais_high_periods_ = 0;
    if (++ais_low_periods_ >= kAisPeriods) Raise(Alarm::kAis, true, position, out);
  } else {
    ais_low_periods_ = 0;
    if (++ais_high_periods_ >= kAisPeriods) Raise(Alarm::kAis, false, position, out);
  }
  ais_zeros_ = 0;
  ais_octets_ = 0;
}

void Receiver::Hunt(const View& view, std::vector<ReceiverEvent>& out) {
  const std::int64_t octet = hunt_octet_;
  for (int offset = 0; offset < 8; ++offset) {
    const std::int64_t bit = octet * 8 + offset;
    if ((view.BitsAt(bit) & kFasMask) != kFasValue) continue;
    if ((view.BitsAt(bit + kFrameBits) & kNfasBit2) == 0) continue;
    if ((view.BitsAt(bit + 2 * kFrameBits) & kFasMask) != kFasValue) continue;
    // Found: the frames begin at bit, this one with the signal.
    aligned_ = true;
    ever_aligned_ = true;
    ++alignments_;
    frame_bit_ = bit;
    expect_fas_ = true;
    wrong_fas_ = 0;
    remote_count_ = 0;
    previous_ts16_ = -1;
    frames_without_mf_ = 0;
    Raise(Alarm::kFrameAlignmentLost, false, octet, out);
    Raise(Alarm::kAis, false, octet, out);
    ais_zeros_ = ais_octets_ = ais_low_periods_ = ais_high_periods_ = 0;
    return;
  }
  CountAisOctet(view.data[octet - view.base], octet, out);
  ++hunt_octet_;
  if (!ever_aligned_ && hunt_octet_ - hunt_from_ >= kStartFrameSearchFrames * kFrameOctets) {
    Raise(Alarm::kFrameAlignmentLost, true, hunt_from_, out);
    if (!alarm(Alarm::kMultiframeAlignmentLost)) {
      Raise(Alarm::kMultiframeAlignmentLost, true, hunt_from_, out);
    }
  }
}

void Receiver::Frame(const View& view, std::vector<ReceiverEvent>& out) {
  const std::int64_t octet = frame_bit_ >> 3;
  const std::uint8_t ts0 = view.BitsAt(frame_bit_);
  if (expect_fas_) {
    if ((ts0 & kFasMask) == kFasValue) {
      wrong_fas_ = 0;
      quiet_fas_ = ts0;
    } else if (++wrong_fas_ >= kFrameLossWrongSignals) {
      // Lost: search again from the octet after this frame's start.
      aligned_ = false;
      Raise(Alarm::kFrameAlignmentLost, true, octet, out);
      LoseMultiframe(octet, out);
      hunt_octet_ = octet + 1;
      hunt_from_ = hunt_octet_;
      ForgetQuiet();
      return;
    }
  } else if (wrong_fas_ == 0) {
    // A counts only after a right signal (the all-ones of AIS would read as the alarm).
    const bool remote = (ts0 & kRemoteAlarmBit) != 0;
    quiet_nfas_ = (ts0 & kNfasBit2) != 0 ? ts0 : -1;
    Confirm(Alarm::kRemoteAlarm, remote, remote_count_, octet, out);
  }
  expect_fas_ = !expect_fas_;
  const std::int64_t ts16_bit = frame_bit_ + kSignallingTimeslot * 8;
  if (tap_ != nullptr) tap_->Frames(frame_bit_, 1);
  frame_bit_ += kFrameBits;
  Multiframe(view.BitsAt(ts16_bit), ts16_bit >> 3, out);
}

void Receiver::LoseMultiframe(std::int64_t octet, std::vector<ReceiverEvent>& out) {
  mf_aligned_ = false;
  wrong_mas_ = 0;
  unconfirmed_.clear();
  quiet_ts16_.fill(-1);
  previous_ts16_ = -1;
  frames_without_mf_ = 0;
  Raise(Alarm::kMultiframeAlignmentLost, true, octet, out);
}

void Receiver::Multiframe(std::uint8_t ts16, std::int64_t octet, std::vector<ReceiverEvent>& out) {
  if (!mf_aligned_) {
    const bool found = (ts16 & kMasMask) == kMasValue && previous_ts16_ > 0;
    previous_ts16_ = ts16;
    if (!found) {
      if (++frames_without_mf_ >= kStartMultiframeSearchMultiframes * kMultiframeFrames) {
        Raise(Alarm::kMultiframeAlignmentLost, true, octet, out);
      }
      return;
    }
    mf_aligned_ = true;
    mf_frame_ = 0;
    wrong_mas_ = 0;
    mf_or_ = ts16;
    mf_whole_ = false;
    remote_mf_count_ = 0;
    Raise(Alarm::kMultiframeAlignmentLost, false, octet, out);
  } else {
    mf_frame_ = (mf_frame_ + 1) % kMultiframeFrames;
    if (mf_frame_ == 0) {
      const bool right = (ts16 & kMasMask) == kMasValue;
      // The bits of the multiframe before count when the signal that ends it is right.
      if (right) {
        for (const ReceiverEvent& change : unconfirmed_) {
          abcd_[change.channel] = change.abcd;
          out.push_back(change);
        }
      }
      unconfirmed_.clear();
      // After a wrong signal the multiframe's bits were not taken: no frame of it is quiet.
      if (!right) quiet_ts16_.fill(-1);
      if (right) {
        wrong_mas_ = 0;
        quiet_ts16_[0] = ts16;
      } else if (++wrong_mas_ >= kMultiframeLossWrongSignals) {
        LoseMultiframe(octet, out);
        previous_ts16_ = ts16;
        return;
      }
      if (mf_whole_ && mf_or_ == 0) {
        LoseMultiframe(octet, out);
        previous_ts16_ = ts16;
        return;
      }
      mf_or_ = ts16;
      mf_whole_ = true;
    } else {
      mf_or_ |= ts16;
    }
  }
  if (mf_frame_ == 0) {
    const bool remote = (ts16 & kRemoteMultiframeAlarmBit) != 0;
    Confirm(Alarm::kRemoteMultiframeAlarm, remote, remote_mf_count_, octet, out);
    return;
  }
  quiet_ts16_[mf_frame_] = ts16;
  const int low_channel = mf_frame_;
  const int high_channel = mf_frame_ + kChannels / 2;
  const int nibbles[2][2] = {{low_channel, ts16 >> 4}, {high_channel, ts16 & 0x0F}};
  for (const auto& [channel, abcd] : nibbles) {
    if (abcd_[channel] == abcd) continue;
    ReceiverEvent event;
    event.kind = ReceiverEvent::Kind::kChannel;
    event.octet = octet;
    event.channel = channel;
    event.abcd = static_cast<std::uint8_t>(abcd);
    unconfirmed_.push_back(event);
  }
}

}  // namespace veltrano::e1
