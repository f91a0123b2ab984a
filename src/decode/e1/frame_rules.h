// SPDX-License-Identifier: GPL-3.0-or-later
// The framing of a 2048 kbit/s primary-rate line (E1) with channel-associated signalling, as
// ITU-T G.704 (frame and multiframe), G.706 (frame alignment) and G.732/G.775 (multiframe
// alignment, AIS) give them: the one place where the receiver's rules are written down, as
// tables to check against the recommendations. Bits are numbered 1 to 8 in the order they are
// sent, bit 1 the most significant bit of an octet.
//
// No library of the field decodes E1 framing and CAS from octets (the kernel's telephony drivers
// leave it to the framer chip), so the receiver (decode/e1/receiver.h) is written here by hand.
#pragma once

#include <array>
#include <cstdint>

namespace veltrano::e1 {

// The frame: 32 timeslots of 8 bits, 8000 frames a second.
inline constexpr int kTimeslots = 32;
inline constexpr int kFrameOctets = kTimeslots;
inline constexpr int kFrameBits = kFrameOctets * 8;
inline constexpr std::int64_t kFramesPerSecond = 8000;
inline constexpr std::int64_t kFrameNanoseconds = 125'000;
inline constexpr std::int64_t kOctetNanoseconds = kFrameNanoseconds / kFrameOctets;  // 3906.25
inline constexpr int kAlignmentTimeslot = 0;
inline constexpr int kSignallingTimeslot = 16;

// Timeslot 0 (G.704 2.3.2, table 4a), without CRC-4 (bit 1, Si, is not looked at):
//
//   frame            bit 1   2   3   4   5   6   7   8
//   with the FAS         Si  0   0   1   1   0   1   1     frame alignment signal x0011011
//   without the FAS      Si  1   A   Sa4 Sa5 Sa6 Sa7 Sa8   A: remote alarm, 1 = alarm
//
// The two kinds alternate.
inline constexpr std::uint8_t kFasMask = 0x7F;         // bits 2 to 8
inline constexpr std::uint8_t kFasValue = 0x1B;        // 0011011
inline constexpr std::uint8_t kNfasBit2 = 0x40;        // 1 in the frames without the signal
inline constexpr std::uint8_t kRemoteAlarmBit = 0x20;  // bit 3, A

// Frame alignment (G.706 4.1, without CRC-4):
//   loss:     three consecutive frame alignment signals received with an error;
//   recovery: the signal found, bit 2 of the next frame 1 (it is not the signal), and the
//             signal again in the frame after that. The search looks at every bit position.
inline constexpr int kFrameLossWrongSignals = 3;
// Recovery needs the frames of FAS, NFAS, FAS: a search window of three frames and one octet
// (for the bit offsets 1 to 7).
inline constexpr int kRecoveryFrames = 3;

// Timeslot 16 of the CAS multiframe of 16 frames (G.704 5.1.3.2, table 9):
//
//   frame 0          bit 1   2   3   4   5   6   7   8
//                        0   0   0   0   x   y   x   x     multiframe alignment signal 0000,
//                                                           y: remote multiframe alarm
//   frame n, 1..15       a   b   c   d   a   b   c   d
//                        channel n           channel n+15   (timeslot n and timeslot n+16)
inline constexpr int kMultiframeFrames = 16;
inline constexpr std::uint8_t kMasMask = 0xF0;
inline constexpr std::uint8_t kMasValue = 0x00;
inline constexpr std::uint8_t kRemoteMultiframeAlarmBit = 0x04;  // bit 6, y
inline constexpr int kChannels = 30;

// Where channel c (1 to 30) sits: the frame of the multiframe whose timeslot 16 carries its
// abcd, the nibble (true: bits 1-4), and its own speech timeslot.
struct ChannelPlace {
  int frame;
  bool high_nibble;
  int timeslot;
};
constexpr ChannelPlace PlaceOfChannel(int channel) {
  return channel <= 15 ? ChannelPlace{channel, true, channel}
                       : ChannelPlace{channel - 15, false, channel + 1};
}
// The abcd nibble's bits.
inline constexpr std::uint8_t kBitA = 0x8;
inline constexpr std::uint8_t kBitB = 0x4;

// Multiframe alignment (G.732 5.2):
//   loss:     two consecutive multiframe alignment signals received with an error, or timeslot
//             16 all zeros in the 16 frames of one multiframe; frame alignment lost;
//   recovery: the first correct signal whose preceding timeslot 16 holds at least one 1.
//   While it is lost the abcd bits are not used; nor are those of a multiframe whose following
//   signal is wrong (a fault that has not yet cost the frame alignment reads as all ones).
inline constexpr int kMultiframeLossWrongSignals = 2;

// AIS, the all-ones signal (G.775): counted in periods of 512 bits (two frames) of the stream,
// while frame alignment is lost (an aligned signal has the zeros of its alignment signal):
//   detected: fewer than 3 zeros in each of two consecutive periods;
//   cleared:  3 or more zeros in each of two consecutive periods, or frame alignment found.
inline constexpr int kAisPeriodOctets = 2 * kFrameOctets;
inline constexpr int kAisZeros = 3;
inline constexpr int kAisPeriods = 2;

// The remote alarm (A) and the remote multiframe alarm (y) change state when the new value has
// stood in this many consecutive frames (A) or multiframes (y): a single bit error is no alarm.
// A is read only in a frame after a right alignment signal (AIS would read as the alarm).
inline constexpr int kRemoteAlarmConfirm = 2;

// At the start of a stream: when no alignment is found within this many frames (twice what
// recovery needs from any starting point), loss of frame alignment is reported from the start;
// the same for the multiframe, in multiframes after frame alignment.
inline constexpr int kStartFrameSearchFrames = 2 * (kRecoveryFrames + 1);
inline constexpr int kStartMultiframeSearchMultiframes = 3;

}  // namespace veltrano::e1
