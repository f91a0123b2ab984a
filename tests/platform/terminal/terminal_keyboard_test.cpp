// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/terminal_keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/process/attention.h"
#include "platform/terminal/keystroke_print.h"
#include "platform/terminal/pseudo_terminal.h"
#include "platform/terminal/terminal.h"

namespace veltrano {
namespace {

// Only against hanging forever: nothing here depends on how fast the machine is.
constexpr auto kGenerous = std::chrono::seconds(20);
const Keystroke kTerminate{KeyKind::kTerminate, 0, 0, false};

class TerminalKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!terminal_.Open()) GTEST_SKIP() << "no pseudo-terminals";
    InitAttention();
    ASSERT_TRUE(EnableRawMode(terminal_.slave));
  }
  void TearDown() override {
    DisableRawMode();
    g_termination_requested = 0;
    g_keyboard_attention = 0;
    DrainAttentionWakeup();
  }
  // Polls as the capture loop does, until a key is waiting.
  static bool WaitUntilKeyWaiting(Keyboard& keyboard) {
    auto deadline = std::chrono::steady_clock::now() + kGenerous;
    while (!keyboard.KeyWaiting()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  PseudoTerminal terminal_;
};

TEST_F(TerminalKeyboardTest, ReadKeyWaitsForATypedKeyAndDecodesIt) {
  TerminalKeyboard keyboard(terminal_.slave);
  auto key = std::async(std::launch::async, [&] { return keyboard.ReadKey(); });
  ASSERT_TRUE(terminal_.Type("\x1b[1;5C"));
  ASSERT_EQ(key.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(key.get(), ExtendedKey(0x74));  // Ctrl-Right
}

TEST_F(TerminalKeyboardTest, TheInputSignalMakesAKeyWaiting) {
  TerminalKeyboard keyboard(terminal_.slave);
  EXPECT_FALSE(keyboard.KeyWaiting());
  ASSERT_TRUE(terminal_.Type("\x03й"));  // Ctrl-C is an ordinary byte in raw mode
  ASSERT_TRUE(WaitUntilKeyWaiting(keyboard));
  EXPECT_EQ(keyboard.ReadKey(), CharacterKey(0x03));
  ASSERT_TRUE(WaitUntilKeyWaiting(keyboard));
  EXPECT_EQ(keyboard.ReadKey(), CharacterKey(0xA9));
  EXPECT_FALSE(keyboard.KeyWaiting());
}

TEST_F(TerminalKeyboardTest, KeysTypedBeforeTheStartAreWaiting) {
  ASSERT_TRUE(terminal_.Type("q"));
  TerminalKeyboard keyboard(terminal_.slave);
  ASSERT_TRUE(WaitUntilKeyWaiting(keyboard));
  EXPECT_EQ(keyboard.ReadKey(), CharacterKey('q'));
}

TEST_F(TerminalKeyboardTest, ALoneEscIsEscOnceTheTimeoutPassed) {
  TerminalKeyboard keyboard(terminal_.slave);
  ASSERT_TRUE(terminal_.Type("\x1b"));
  auto key = std::async(std::launch::async, [&] { return keyboard.ReadKey(); });
  ASSERT_EQ(key.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(key.get(), CharacterKey(0x1B));
}

// For the key test an ESC is a key waiting as soon as it has been read, not only once the escape
// timeout has passed; taken, it is the Esc key at once.
TEST_F(TerminalKeyboardTest, AHeldEscIsWaitingAndTakenAsEscAtOnce) {
  TerminalKeyboard keyboard(terminal_.slave);
  ASSERT_TRUE(terminal_.Type("\x1b"));
  const auto deadline = std::chrono::steady_clock::now() + kGenerous;
  while (terminal_.InputQueued() == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::yield();
  }
  // This test reads the ESC and finds it held, well within the timeout.
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.TakeWaitingKey(), CharacterKey(0x1B));
  EXPECT_FALSE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.TakeWaitingKey(), std::nullopt);
}

TEST_F(TerminalKeyboardTest, DiscardEmptiesWhatWasTypedAhead) {
  TerminalKeyboard keyboard(terminal_.slave);
  ASSERT_TRUE(terminal_.Type("abc\x1b[A"));
  ASSERT_TRUE(WaitUntilKeyWaiting(keyboard));
  keyboard.DiscardWaitingKeys();
  EXPECT_FALSE(keyboard.KeyWaiting());
  ASSERT_TRUE(terminal_.Type("d"));
  auto key = std::async(std::launch::async, [&] { return keyboard.ReadKey(); });
  ASSERT_EQ(key.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(key.get(), CharacterKey('d'));
}

TEST_F(TerminalKeyboardTest, ARequestToEndIsWaitingAndWakesAWaitingRead) {
  TerminalKeyboard keyboard(terminal_.slave);
  auto key = std::async(std::launch::async, [&] { return keyboard.ReadKey(); });
  g_termination_requested = 1;
  RaiseAttentionFromSignal();
  ASSERT_EQ(key.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(key.get(), kTerminate);
  // It stays: every later test and read sees it.
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(), kTerminate);
}

TEST_F(TerminalKeyboardTest, ATerminalThatGoesAwayEndsTheRead) {
  TerminalKeyboard keyboard(terminal_.slave);
  auto key = std::async(std::launch::async, [&] { return keyboard.ReadKey(); });
  terminal_.CloseMaster();
  ASSERT_EQ(key.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(key.get(), kTerminate);
}

}  // namespace
}  // namespace veltrano
