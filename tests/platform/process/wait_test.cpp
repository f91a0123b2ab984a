// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux waiter: each of the things that end a wait ends it, a deadline is never left early,
// and a byte that a signal left in the wake-up pipe does not keep a wait from waiting.
#include "platform/process/wait.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/process/attention.h"

namespace veltrano {
namespace {

using namespace std::chrono_literals;

class LinuxWaiterTest : public testing::Test {
 protected:
  void SetUp() override {
    InitAttention();
    DrainAttentionWakeup();
    g_keyboard_attention = 0;
    ASSERT_EQ(::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK), 0);
  }
  void TearDown() override {
    SetAttentionInputFd(-1);
    g_keyboard_attention = 0;
    DrainAttentionWakeup();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  void Fill() { ASSERT_EQ(::write(pipe_[1], "x", 1), 1); }

  Waiter& waiter_ = SystemWaiter();
  int pipe_[2] = {-1, -1};
};

TEST_F(LinuxWaiterTest, ADeadlineIsNeverLeftEarly) {
  // Past, short (waited whole) and long enough to be ended early and waited again.
  for (auto span : {-1ms, 0ms}) {
    EXPECT_EQ(waiter_.WaitUntil(WaitClock::now() + span), WaitEnd::kDeadline);
  }
  for (std::chrono::nanoseconds span :
       {std::chrono::nanoseconds(200us), std::chrono::nanoseconds(3ms)}) {
    const auto deadline = WaitClock::now() + span;
    EXPECT_EQ(waiter_.WaitUntil(deadline), WaitEnd::kDeadline);
    EXPECT_GE(WaitClock::now(), deadline);
  }
}

TEST_F(LinuxWaiterTest, RaisedAttentionEndsAWaitAtOnce) {
  g_keyboard_attention = 1;
  EXPECT_EQ(waiter_.WaitUntil(std::nullopt), WaitEnd::kAttention);
}

TEST_F(LinuxWaiterTest, ASignalsAttentionWakesAnEndlessWait) {
  std::thread raiser([] {
    std::this_thread::sleep_for(20ms);
    RaiseAttentionFromSignal();  // what the SIGIO and ending handlers do
  });
  EXPECT_EQ(waiter_.WaitUntil(std::nullopt), WaitEnd::kAttention);
  raiser.join();
}

TEST_F(LinuxWaiterTest, TerminalInputEndsTheWaitAndRaisesAttention) {
  SetAttentionInputFd(pipe_[0]);
  Fill();  // a key whose signal has not come (none will: this is a pipe)
  EXPECT_EQ(waiter_.WaitUntil(std::nullopt), WaitEnd::kAttention);
  EXPECT_NE(g_keyboard_attention, 0);
}

TEST_F(LinuxWaiterTest, AReadableSourceDescriptorEndsTheWait) {
  Fill();
  const int fd = pipe_[0];
  EXPECT_EQ(waiter_.WaitUntil(std::nullopt, {&fd, 1}), WaitEnd::kReady);
  // A descriptor below 0 is passed over.
  const int none = -1;
  EXPECT_EQ(waiter_.WaitUntil(WaitClock::now() + 1ms, {&none, 1}), WaitEnd::kDeadline);
}

TEST_F(LinuxWaiterTest, AWakeupByteWhoseAttentionWasTakenIsEmptiedAndTheWaitGoesOn) {
  RaiseAttentionFromSignal();
  g_keyboard_attention = 0;  // the keyboard took the attention but not the byte
  const auto deadline = WaitClock::now() + 2ms;
  EXPECT_EQ(waiter_.WaitUntil(deadline), WaitEnd::kDeadline);
  EXPECT_GE(WaitClock::now(), deadline);
}

TEST(StretchToAskTest, LongWaitsEndEarlyEnoughForPollsAllowanceAndShortOnesAreWhole) {
  EXPECT_EQ(StretchToAsk(500us), 500us);
  EXPECT_EQ(StretchToAsk(kPreciseStretch), kPreciseStretch);
  // A wait of 9 s, each stretch woken as late as poll allows a niced process (0.5 %, at most
  // 100 ms): never past the deadline, and down to the whole-waited stretch in a few wake-ups.
  std::chrono::nanoseconds left = 9s;
  int wakeups = 0;
  while (left > kPreciseStretch) {
    const auto asked = StretchToAsk(left);
    const auto allowance = std::min<std::chrono::nanoseconds>(asked / 200, 100ms);
    left -= asked + allowance;
    ASSERT_GT(left.count(), 0);
    ++wakeups;
  }
  EXPECT_LE(wakeups, 4);
}

}  // namespace
}  // namespace veltrano
