// SPDX-License-Identifier: GPL-3.0-or-later
// The run's own platform operations: the DayClock reading and the key test.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "doubles/fake_clock.h"
#include "doubles/scripted_keyboard.h"
#include "apps/monitor/monitor_run.h"
#include "platform/process/clock.h"
#include "platform/terminal/keyboard.h"

namespace veltrano {
namespace {

TEST(ReadDayClock, GivesTheSingleNearestTheHundredths) {
  struct Case {
    TimeOfDay now;
    float reading;
  };
  const Case cases[] = {
      {{23, 59, 59, 99}, 86399.9921875f},
      {{12, 0, 0, 5}, 43200.05078125f},
      {{0, 0, 0, 5}, 0.0500000007450580596923828125f},
      {{12, 0, 0, 0}, 43200.0f},
      {{19, 0, 0, 5}, 68400.046875f},
      {{0, 0, 0, 0}, 0.0f},
  };
  for (const Case& c : cases) {
    FakeClock clock(c.now);
    EXPECT_EQ(ReadDayClock(clock), c.reading) << c.now.hours << ":" << c.now.minutes;
    EXPECT_EQ(clock.reads(), 1);
  }
}

// Every reading of a day is the single nearest N / 100, ties to even: checked against the exact
// distances |100 f - N| (exact in a double: f has 24 significant bits, 100 needs 7).
TEST(ReadDayClock, RoundsOnceForEveryHundredthOfTheDay) {
  FakeClock clock;
  for (int n = 0; n < 8640000; ++n) {
    const int seconds = n / 100;
    clock.Set({seconds / 3600, seconds / 60 % 60, seconds % 60, n % 100});
    const float reading = ReadDayClock(clock);
    const auto distance = [n](float f) { return std::fabs(100.0 * static_cast<double>(f) - n); };
    const float below = std::nextafter(reading, -1.0f);
    const float above = std::nextafter(reading, 1e6f);
    const double d = distance(reading);
    ASSERT_LE(d, distance(below)) << n;
    ASSERT_LE(d, distance(above)) << n;
    if (d == distance(below) || d == distance(above)) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(reading) & 1u, 0u) << n;  // a tie goes to even
    }
  }
}

struct KeyCase {
  const char* name;
  bool console;
  std::vector<Keystroke> typed;
  std::string key;  // what the test returns
  bool ended;
  std::size_t left;  // keystrokes still waiting afterwards
};

constexpr Keystroke kCtrlBreak{KeyKind::kKey, 0, 0, false};
const Keystroke kCtrlUp = ExtendedKey(0x8D, true);
const Keystroke kAltEnter = ExtendedKey(0x1C, true);
constexpr Keystroke kEnd{KeyKind::kEndOfInput, 0, 0, false};
constexpr Keystroke kTerminate{KeyKind::kTerminate, 0, 0, false};

TEST(KeyTest, TakesOneKeystrokeAndDiscardsWhatNeverStopsTheCapture) {
  using std::string_literals::operator""s;
  const KeyCase cases[] = {
      {"nothing waiting", true, {}, "", false, 0},
      {"a character", true, {CharacterKey('a'), CharacterKey('b')}, "a", false, 1},
      {"Ctrl-C is an ordinary key", true, {CharacterKey(0x03)}, "\x03", false, 0},
      {"Esc", true, {CharacterKey(0x1B)}, "\x1B", false, 0},
      {"a Cyrillic character", true, {CharacterKey(0xE4)}, "\xE4", false, 0},
      {"F1", true, {ExtendedKey(0x3B)}, "\0\x3B"s, false, 0},
      {"Up", true, {ExtendedKey(0x48)}, "\0\x48"s, false, 0},
      {"Ctrl-Break alone", true, {kCtrlBreak}, "", false, 0},
      {"Ctrl-Up alone", true, {kCtrlUp}, "", false, 0},
      {"a key behind Ctrl-Break", true, {kCtrlBreak, CharacterKey('x')}, "x", false, 0},
      {"a key behind several discards",
       true,
       {kCtrlBreak, kCtrlUp, kAltEnter, ExtendedKey(0x3B)},
       "\0\x3B"s,
       false,
       0},
      {"a request to end", true, {kTerminate, CharacterKey('x')}, "", true, 1},
      {"the terminal went away", true, {kEnd}, "", true, 0},
      {"redirected: one byte", false, {CharacterKey('\r'), CharacterKey('\n')}, "\r", false, 1},
      {"redirected: a zero byte", false, {CharacterKey(0)}, "\0"s, false, 0},
      {"redirected: end of input", false, {}, "", true, 0},
      {"redirected: a request to end", false, {kTerminate}, "", true, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedKeyboard keyboard(c.typed);
    // On the terminal an empty buffer means nothing is waiting; redirected, it is the end.
    keyboard.set_end_when_empty(!c.console);
    const KeyTestResult result = KeyTest(keyboard, c.console);
    EXPECT_EQ(result.key(), c.key);
    EXPECT_EQ(result.ended, c.ended);
    EXPECT_EQ(keyboard.waiting(), c.left);
  }
}

// Redirected from a pipe or a device, nothing come yet is no key and no end: the capture goes
// on; the byte that comes then is the key.
TEST(KeyTest, RedirectedInputWithNothingComeIsNoKey) {
  ScriptedKeyboard keyboard;
  keyboard.set_end_when_empty(false);
  const KeyTestResult nothing = KeyTest(keyboard, false);
  EXPECT_TRUE(nothing.empty());
  EXPECT_FALSE(nothing.ended);
  keyboard.Type(CharacterKey('x'));
  EXPECT_EQ(KeyTest(keyboard, false).key(), "x");
  keyboard.set_end_when_empty(true);
  EXPECT_TRUE(KeyTest(keyboard, false).ended);
}

}  // namespace
}  // namespace veltrano
