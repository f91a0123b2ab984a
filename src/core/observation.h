// SPDX-License-Identifier: GPL-3.0-or-later
// The Observation: one thing seen on a trunk at one moment, the event that every part after the
// sources trades. A source turns what its device gives (the status byte of a port, a channel's
// CAS nibbles of an E1 span, a tone detector's signal) into observations; the decoders, the
// formats, the engine and the sinks take them as they are.
//
//   kLineBits        the line signalling of a channel: the CAS bits a b c d of both directions,
//                    and which of them the source knows (a two-wire source knows a and b only)
//   kRegisterSignal  a register signal in a channel's voice band: its direction and number
//   kAlarm           an alarm or a packet condition of a span's direction, raised or cleared,
//                    or a count of packets lost or reordered
//   kMark            the watch of the trunk started or stopped
//
// An observation is 16 bytes and trivially copyable: a loaded trace holds one an event (as many
// as 28 million, formats/trace.h), the span decoders hand them on by the thousand a second, and
// they are copied, never owned. That is why the trunk is a 16-bit index (a process watches tens
// of trunks; their names are kept apart) and the payloads share four bytes.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/line_code.h"

namespace veltrano {

enum class Direction : std::uint8_t { kForward, kBackward };
inline constexpr int kDirections = 2;

// The CAS bits of one direction as a nibble, as an E1 multiframe carries a channel's signalling:
// a is bit 3, b bit 2, c bit 1, d bit 0.
inline constexpr std::uint8_t kCasA = 0b1000;
inline constexpr std::uint8_t kCasB = 0b0100;
inline constexpr std::uint8_t kCasC = 0b0010;
inline constexpr std::uint8_t kCasD = 0b0001;
inline constexpr std::uint8_t kCasAB = kCasA | kCasB;
inline constexpr std::uint8_t kCasAll = kCasAB | kCasC | kCasD;

// The line signalling of a channel, each bit as the line carries it (1 = the bit is 1).
struct LineBits {
  std::uint8_t forward = 0;   // a b c d of the forward direction, as kCasA to kCasD
  std::uint8_t backward = 0;  // the same of the backward direction
  std::uint8_t known = 0;     // the bits the source gives, the same in both directions: kCasAB
                              // for a source of two wires a direction, kCasAll for an E1 span
  // Bits 3 to 0 of the status byte, where the bits came as a port's byte (a port, a trace): no
  // signalling, carried so that a trace replays and is recorded again byte for byte. 0 else.
  std::uint8_t other_status_bits = 0;
  friend bool operator==(const LineBits&, const LineBits&) = default;
};

// A register signal in a channel's voice band, as a tone detector hears it.
struct RegisterSignal {
  Direction direction = Direction::kForward;
  std::uint8_t signal = 0;  // the signal's number, 1 to 15
  char digit = 0;           // the digit it stands for ('0' to '9'), where it stands for one
  friend bool operator==(const RegisterSignal&, const RegisterSignal&) = default;
};

// What an alarm observation tells of. The first five are the alarms of an E1 direction, the two
// pseudowire failures the flags of its packets; the last two are counts.
enum class AlarmKind : std::uint8_t {
  kFrameAlignmentLost,
  kMultiframeAlignmentLost,
  kAis,
  kRemoteAlarm,
  kRemoteMultiframeAlarm,
  kPseudowireLocalFailure,
  kPseudowireRemoteFailure,
  kPacketsLost,
  kPacketsReordered,
};
inline constexpr int kAlarmKindCount = static_cast<int>(AlarmKind::kPacketsReordered) + 1;
constexpr bool IsCount(AlarmKind which) {
  return which == AlarmKind::kPacketsLost || which == AlarmKind::kPacketsReordered;
}

struct AlarmChange {
  AlarmKind which = AlarmKind::kFrameAlignmentLost;
  Direction direction = Direction::kForward;
  // Of a condition: 1 raised, 0 cleared. Of a count: how many since its observation before, at
  // least 1. One packet's delivery counts fewer than 32768 lost or reordered (a SAToP sequence
  // number has 16 bits, and a packet more than half their range ahead counts as behind), so 16
  // bits hold every count.
  std::uint16_t amount = 0;
  constexpr bool raised() const { return amount != 0; }
  friend bool operator==(const AlarmChange&, const AlarmChange&) = default;
};

enum class MarkKind : std::uint8_t { kStart, kStop };

struct Observation {
  enum class Kind : std::uint8_t { kLineBits, kRegisterSignal, kAlarm, kMark };
  union Payload {
    LineBits line;
    RegisterSignal signal;
    AlarmChange alarm;
    MarkKind mark;
  };

  // Made by the factories below (no brace list of members: {time, byte} would take the byte for
  // the trunk).
  constexpr Observation() = default;

  // Microseconds on the source's scale: a trace's since the midnight that begins its day 0
  // (formats/trace.h), a span decoder's since 1970 UTC until a source times them as a trace's.
  std::int64_t time = 0;
  std::uint16_t trunk = 0;   // the trunk's index among those the process watches
  std::uint8_t channel = 0;  // 0 for a single line (and a whole span), 1 to 31 a timeslot
  Kind kind = Kind::kLineBits;
  Payload payload{.line = {}};

  // The payload of its kind; another kind's is not to be read.
  constexpr const LineBits& line() const { return payload.line; }
  constexpr const RegisterSignal& signal() const { return payload.signal; }
  constexpr const AlarmChange& alarm() const { return payload.alarm; }
  constexpr MarkKind mark() const { return payload.mark; }

  static constexpr Observation OfLine(std::int64_t at, LineBits bits, std::uint8_t timeslot = 0) {
    return Observation(at, timeslot, Kind::kLineBits, {.line = bits});
  }
  static constexpr Observation OfSignal(std::int64_t at, RegisterSignal heard,
                                        std::uint8_t timeslot) {
    return Observation(at, timeslot, Kind::kRegisterSignal, {.signal = heard});
  }
  static constexpr Observation OfAlarm(std::int64_t at, AlarmChange change) {
    return Observation(at, 0, Kind::kAlarm, {.alarm = change});
  }
  static constexpr Observation OfMark(std::int64_t at, MarkKind watch) {
    return Observation(at, 0, Kind::kMark, {.mark = watch});
  }

  // Equal when time, trunk, channel, kind and the payload of that kind are.
  friend constexpr bool operator==(const Observation& x, const Observation& y) {
    if (x.time != y.time || x.trunk != y.trunk || x.channel != y.channel || x.kind != y.kind) {
      return false;
    }
    switch (x.kind) {
      case Kind::kLineBits:
        return x.line() == y.line();
      case Kind::kRegisterSignal:
        return x.signal() == y.signal();
      case Kind::kAlarm:
        return x.alarm() == y.alarm();
      case Kind::kMark:
        return x.mark() == y.mark();
    }
    return false;
  }

 private:
  constexpr Observation(std::int64_t at, std::uint8_t timeslot, Kind of, Payload what)
      : time(at), channel(timeslot), kind(of), payload(what) {}
};
static_assert(sizeof(Observation) == 16, "a loaded trace takes 16 bytes an event (trace.h)");
static_assert(std::is_trivially_copyable_v<Observation>);

// The status byte as a port presents it (core/line_code.h): forward a on bit 7 inverted, forward
// b on bit 6, backward a on bit 5, backward b on bit 4, the status bits of the port's pins BUSY
// (pin 11), ACK (10), PE (12) and SELECT (13); bits 3 to 0 are no signalling.
inline constexpr std::uint8_t kForwardAStatusBit = 0x80;
inline constexpr std::uint8_t kForwardBStatusBit = 0x40;
inline constexpr std::uint8_t kBackwardAStatusBit = 0x20;
inline constexpr std::uint8_t kBackwardBStatusBit = 0x10;
inline constexpr std::uint8_t kOtherStatusBits = 0x0F;

// The line bits of a status byte: a and b of both directions known, c and d not.
constexpr LineBits LineBitsOfStatus(std::uint8_t status) {
  const auto bit = [status](std::uint8_t mask, std::uint8_t cas) -> std::uint8_t {
    return (status & mask) != 0 ? cas : 0;
  };
  return {
      static_cast<std::uint8_t>((bit(kForwardAStatusBit, kCasA) ^ kCasA) |
                                bit(kForwardBStatusBit, kCasB)),
      static_cast<std::uint8_t>(bit(kBackwardAStatusBit, kCasA) | bit(kBackwardBStatusBit, kCasB)),
      kCasAB, static_cast<std::uint8_t>(status & kOtherStatusBits)};
}

// The status byte a port would present with these bits on its lines (c and d have no place in it).
constexpr std::uint8_t StatusOfLineBits(const LineBits& bits) {
  const auto bit = [](std::uint8_t nibble, std::uint8_t cas, std::uint8_t mask) -> std::uint8_t {
    return (nibble & cas) != 0 ? mask : 0;
  };
  return static_cast<std::uint8_t>(
      (bit(bits.forward, kCasA, kForwardAStatusBit) ^ kForwardAStatusBit) |
      bit(bits.forward, kCasB, kForwardBStatusBit) |
      bit(bits.backward, kCasA, kBackwardAStatusBit) |
      bit(bits.backward, kCasB, kBackwardBStatusBit) | (bits.other_status_bits & kOtherStatusBits));
}

// The LineCode of the a and b bits of both directions (that of StatusOfLineBits(bits)).
constexpr LineCode LineCodeOf(const LineBits& bits) {
  return LineCodeOfStatus(StatusOfLineBits(bits));
}

// The line bits of a LineCode, a and b known.
constexpr LineBits LineBitsOfCode(LineCode code) {
  return LineBitsOfStatus(static_cast<std::uint8_t>(code * kCodeCount));
}

// The status byte of an observation of line bits.
constexpr std::uint8_t StatusByte(const Observation& observation) {
  return StatusOfLineBits(observation.line());
}

// An observation of line bits from a port's status byte.
constexpr Observation ObservationOfStatus(std::int64_t time, std::uint8_t status) {
  return Observation::OfLine(time, LineBitsOfStatus(status));
}

}  // namespace veltrano
