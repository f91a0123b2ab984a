// SPDX-License-Identifier: GPL-3.0-or-later
// The thread that turns a blocking call into a readable descriptor: a return of the call is a
// notice, a failure ends the watch with a last notice, and the watch stops while the thread is
// inside the call.
#include "platform/process/blocking_watch.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace veltrano {
namespace {

bool Readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, timeout_ms) == 1;
}

// A call that blocks as TIOCMIWAIT does: a read of a pipe, which a signal interrupts.
class PipeCall {
 public:
  PipeCall() { EXPECT_EQ(::pipe(fds_), 0); }
  ~PipeCall() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int operator()() const {
    char byte;
    const ssize_t n = ::read(fds_[0], &byte, 1);
    if (n == 1) return byte == 'x' ? ENOTTY : 0;
    return n < 0 ? errno : EIO;
  }
  void Change(char byte = 'c') { ASSERT_EQ(::write(fds_[1], &byte, 1), 1); }

 private:
  int fds_[2] = {-1, -1};
};

TEST(BlockingWatchTest, EachReturnOfTheCallIsANoticeUntilAcknowledged) {
  PipeCall call;
  BlockingWatch watch([&call] { return call(); });
  EXPECT_FALSE(Readable(watch.fd(), 0));
  call.Change();
  EXPECT_TRUE(Readable(watch.fd(), 5000));
  watch.Acknowledge();
  EXPECT_FALSE(Readable(watch.fd(), 0));
  call.Change();
  EXPECT_TRUE(Readable(watch.fd(), 5000));
  EXPECT_EQ(watch.error(), 0);
}  // stopped while the thread waits in the call again

TEST(BlockingWatchTest, ACallTheDriverRefusesEndsTheWatchWithANotice) {
  PipeCall call;
  BlockingWatch watch([&call] { return call(); });
  call.Change('x');  // ENOTTY
  EXPECT_TRUE(Readable(watch.fd(), 5000));
  EXPECT_EQ(watch.error(), ENOTTY);
}

TEST(BlockingWatchTest, StopsAtOnceWhenNothingEverHappens) {
  PipeCall call;
  {
    BlockingWatch watch([&call] { return call(); });
  }
  SUCCEED();
}

}  // namespace
}  // namespace veltrano
