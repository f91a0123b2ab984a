// SPDX-License-Identifier: GPL-3.0-or-later
// The periodic wake-up: the interval timer armed to the period, each SIGALRM a raised attention,
// and after Stop the timer and the SIGALRM action as they were.
#include "platform/process/periodic_wakeup.h"

#include <signal.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include "platform/process/attention.h"

namespace veltrano {
namespace {

TEST(PeriodicWakeupTest, WakesWithTheAttentionAndStopsAsItFoundTheProcess) {
  InitAttention();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGALRM, &ignore, &before), 0);
  g_keyboard_attention = 0;
  {
    LinuxPeriodicWakeup wakeup;
    ScopedPeriodicWakeup running(wakeup, 1'250'000);
    itimerval armed{};
    ASSERT_EQ(::getitimer(ITIMER_REAL, &armed), 0);
    EXPECT_EQ(armed.it_interval.tv_sec, 1);
    EXPECT_EQ(armed.it_interval.tv_usec, 250'000);
    ASSERT_EQ(::raise(SIGALRM), 0);  // what the timer sends
    EXPECT_EQ(g_keyboard_attention, 1);
  }
  itimerval disarmed{};
  ASSERT_EQ(::getitimer(ITIMER_REAL, &disarmed), 0);
  EXPECT_EQ(disarmed.it_value.tv_sec, 0);
  EXPECT_EQ(disarmed.it_value.tv_usec, 0);
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGALRM, &before, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  g_keyboard_attention = 0;
  DrainAttentionWakeup();
}

}  // namespace
}  // namespace veltrano
