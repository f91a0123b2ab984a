// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/stream_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "platform/process/attention.h"
#include "platform/process/wait.h"
#include "platform/terminal/keystroke_print.h"

namespace veltrano {
namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
const Keystroke kEnd{KeyKind::kEndOfInput, 0, 0, false};
const Keystroke kTerminate{KeyKind::kTerminate, 0, 0, false};

class StreamKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitAttention();
    ASSERT_EQ(::pipe2(pipe_, O_CLOEXEC), 0);
  }
  void TearDown() override {
    g_termination_requested = 0;
    g_keyboard_attention = 0;
    DrainAttentionWakeup();
    CloseWriteEnd();
    ::close(pipe_[0]);
  }
  void Write(const std::string& bytes) {
    ASSERT_EQ(::write(pipe_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriteEnd() {
    if (pipe_[1] >= 0) ::close(pipe_[1]);
    pipe_[1] = -1;
  }

  int pipe_[2] = {-1, -1};
};

TEST_F(StreamKeyboardTest, EveryByteIsAKeystrokeAndTheEndIsSticky) {
  StreamKeyboard keyboard(pipe_[0]);
  Write("r\x1b[A\xa9\r");
  CloseWriteEnd();
  EXPECT_TRUE(keyboard.KeyWaiting());
  // No decoding: an escape sequence is its bytes, a byte of the upper half is itself.
  for (int byte : {int{'r'}, 0x1B, int{'['}, int{'A'}, 0xA9, int{'\r'}}) {
    EXPECT_EQ(keyboard.ReadKey(), CharacterKey(static_cast<std::uint8_t>(byte)));
  }
  EXPECT_EQ(keyboard.ReadKey(), kEnd);
  EXPECT_EQ(keyboard.ReadKey(), kEnd);
  EXPECT_TRUE(keyboard.KeyWaiting());
}

TEST_F(StreamKeyboardTest, TakesOnlyTheBytesItReturns) {
  StreamKeyboard keyboard(pipe_[0]);
  Write("ab");
  EXPECT_EQ(keyboard.ReadKey(), CharacterKey('a'));
  char rest = 0;
  ASSERT_EQ(::read(pipe_[0], &rest, 1), 1);
  EXPECT_EQ(rest, 'b');
}

TEST_F(StreamKeyboardTest, WaitsForTheNextByte) {
  StreamKeyboard keyboard(pipe_[0]);
  auto key = std::async(std::launch::async, [&] { return keyboard.ReadKey(); });
  Write("x");
  ASSERT_EQ(key.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(key.get(), CharacterKey('x'));
}

TEST_F(StreamKeyboardTest, ARequestToEndWakesAWaitingRead) {
  StreamKeyboard keyboard(pipe_[0]);
  auto key = std::async(std::launch::async, [&] { return keyboard.ReadKey(); });
  g_termination_requested = 1;
  RaiseAttentionFromSignal();
  ASSERT_EQ(key.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(key.get(), kTerminate);
}

TEST_F(StreamKeyboardTest, AClosedOrEmptyInputEndsAtOnce) {
  int closed = ::dup(pipe_[0]);
  ::close(closed);
  EXPECT_EQ(StreamKeyboard(closed).ReadKey(), kEnd);
  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  EXPECT_EQ(StreamKeyboard(null).ReadKey(), kEnd);
  ::close(null);
  EXPECT_EQ(StreamKeyboard(-1).ReadKey(), kEnd);
}

// A pipe: a key is waiting only once a byte (or the end) has come, and what comes raises the
// attention flag by itself, so that the key test looks only then.
TEST_F(StreamKeyboardTest, APipeWaitsOnlyWhenSomethingHasCome) {
  StreamKeyboard keyboard(pipe_[0]);
  EXPECT_FALSE(keyboard.KeyWaiting());
  EXPECT_EQ(g_keyboard_attention, 0) << "a quiet pipe must cost the key test no system call";
  EXPECT_FALSE(keyboard.KeyWaiting());
  Write("x");
  const auto until = std::chrono::steady_clock::now() + kGenerous;
  while (!g_keyboard_attention && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(g_keyboard_attention, 1) << "the byte raised no attention";
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(), CharacterKey('x'));
  EXPECT_FALSE(keyboard.KeyWaiting());
  CloseWriteEnd();
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(), kEnd);
}

// The source's wait sleeps while the pipe is quiet and wakes for the byte that comes.
TEST_F(StreamKeyboardTest, AWaitWakesForAPipedByte) {
  StreamKeyboard keyboard(pipe_[0]);
  ASSERT_FALSE(keyboard.KeyWaiting());
  auto end = std::async(std::launch::async,
                        [] { return SystemWaiter().WaitUntil(WaitClock::now() + 3 * kGenerous); });
  EXPECT_EQ(end.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  Write("x");
  ASSERT_EQ(end.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(end.get(), WaitEnd::kAttention);
}

// The pipe is left as found: no input signalling, no longer the input the waits look at.
TEST_F(StreamKeyboardTest, APipeIsLeftAsFound) {
  const int flags = ::fcntl(pipe_[0], F_GETFL);
  { StreamKeyboard keyboard(pipe_[0]); }
  EXPECT_EQ(::fcntl(pipe_[0], F_GETFL), flags);
  EXPECT_EQ(AttentionInputFd(), -1);
}

// A file always has its next byte or its end at once: the first test takes it.
TEST_F(StreamKeyboardTest, AFileIsAlwaysWaiting) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs("a", file);
  std::fflush(file);
  std::rewind(file);
  StreamKeyboard keyboard(::fileno(file));
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(), CharacterKey('a'));
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(), kEnd);
  std::fclose(file);
}

}  // namespace
}  // namespace veltrano
