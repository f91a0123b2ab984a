// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/observation.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ports/line_levels.h"

namespace veltrano {
namespace {

// Every LineCode, read off a status byte, gives the bits the line carries as BitsOf reads them,
// and the code of those bits is the code of the byte, whatever the byte's other bits.
TEST(Observation, TheLineBitsOfEveryStatusByteHaveItsLineCode) {
  for (int status = 0; status < 256; ++status) {
    SCOPED_TRACE(status);
    const auto byte = static_cast<std::uint8_t>(status);
    const LineBits bits = LineBitsOfStatus(byte);
    const SignallingBits expected = BitsOf(LineCodeOfStatus(byte));
    EXPECT_EQ((bits.forward & kCasA) != 0, expected.forward_a == 1);
    EXPECT_EQ((bits.forward & kCasB) != 0, expected.forward_b == 1);
    EXPECT_EQ((bits.backward & kCasA) != 0, expected.backward_a == 1);
    EXPECT_EQ((bits.backward & kCasB) != 0, expected.backward_b == 1);
    EXPECT_EQ(bits.forward & (kCasC | kCasD), 0);
    EXPECT_EQ(bits.backward & (kCasC | kCasD), 0);
    EXPECT_EQ(bits.known, kCasAB);
    EXPECT_EQ(LineCodeOf(bits), LineCodeOfStatus(byte));
    EXPECT_EQ(StatusOfLineBits(bits), byte);  // the byte comes back whole
  }
}

// The other way: the bits of every code, with c and d set any way, give the byte whose code it
// is; c and d change neither the code nor the byte.
TEST(Observation, EveryLineCodeOfBitsGivesItsStatusByte) {
  for (LineCode code = 0; code < kCodeCount; ++code) {
    SCOPED_TRACE(code);
    const LineBits bits = LineBitsOfCode(code);
    EXPECT_EQ(LineCodeOf(bits), code);
    EXPECT_EQ(StatusOfLineBits(bits), code << 4);
    for (std::uint8_t forward_cd = 0; forward_cd < 4; ++forward_cd) {
      for (std::uint8_t backward_cd = 0; backward_cd < 4; ++backward_cd) {
        LineBits with = bits;
        with.forward |= forward_cd;
        with.backward |= backward_cd;
        with.known = kCasAll;
        EXPECT_EQ(LineCodeOf(with), code);
        EXPECT_EQ(StatusOfLineBits(with), code << 4);
      }
    }
  }
}

// The port adapters compose their byte apart (platform/ports/line_levels.h): both compositions
// agree on every level of the four lines.
TEST(Observation, TheStatusByteOfLineBitsIsThePortAdaptersByte) {
  for (int levels = 0; levels < kCodeCount; ++levels) {
    SCOPED_TRACE(levels);
    const bool fa = (levels & 8) != 0, fb = (levels & 4) != 0;
    const bool ba = (levels & 2) != 0, bb = (levels & 1) != 0;
    const LineBits bits{static_cast<std::uint8_t>((fa ? kCasA : 0) | (fb ? kCasB : 0)),
                        static_cast<std::uint8_t>((ba ? kCasA : 0) | (bb ? kCasB : 0)), kCasAB, 0};
    EXPECT_EQ(StatusOfLineBits(bits), ComposeStatusByte({fa, fb, ba, bb}));
  }
}

TEST(Observation, EqualityLooksAtThePayloadOfItsKindOnly) {
  const Observation line = ObservationOfStatus(5, 0xA7);
  EXPECT_EQ(line, ObservationOfStatus(5, 0xA7));
  EXPECT_NE(line, ObservationOfStatus(5, 0xA0));  // the byte's other bits are kept
  EXPECT_NE(line, ObservationOfStatus(6, 0xA7));
  Observation other_trunk = line;
  other_trunk.trunk = 1;
  EXPECT_NE(line, other_trunk);
  EXPECT_EQ(Observation::OfMark(5, MarkKind::kStop), Observation::OfMark(5, MarkKind::kStop));
  EXPECT_NE(Observation::OfMark(5, MarkKind::kStop), Observation::OfMark(5, MarkKind::kStart));
  const AlarmChange ais{AlarmKind::kAis, Direction::kBackward, 1};
  EXPECT_EQ(Observation::OfAlarm(5, ais), Observation::OfAlarm(5, ais));
  EXPECT_NE(Observation::OfAlarm(5, ais),
            Observation::OfAlarm(5, {AlarmKind::kAis, Direction::kBackward, 0}));
  EXPECT_NE(Observation::OfAlarm(5, ais), Observation::OfMark(5, MarkKind::kStart));
  const RegisterSignal digit{Direction::kForward, 3, '3'};
  EXPECT_EQ(Observation::OfSignal(5, digit, 7), Observation::OfSignal(5, digit, 7));
  EXPECT_NE(Observation::OfSignal(5, digit, 7), Observation::OfSignal(5, digit, 8));
}

}  // namespace
}  // namespace veltrano
