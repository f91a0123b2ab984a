// Paced reading: a changed byte comes at once, a standing one after one period's sleep.
#include "platform/ports/paced_reads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "doubles/fake_waiter.h"
#include "platform/ports/status_port.h"

namespace veltrano {
namespace {

TEST(PacedReadsTest, AStandingByteSleepsOnePeriodThenIsReadAgain) {
  FakeWaiter waiter(WaitEnd::kDeadline);
  PacedReads paced(waiter);
  FakeStatusPort port({0x20, 0x20, 0xA0, 0xB0, 0xB0, 0xB0});
  auto read = [&port] { return port.ReadStatusPort(); };
  // The first read, then a standing one (a sleep, and the next read brings the change), then a
  // change at once, then a standing one that still stands after the sleep.
  const std::vector<std::uint8_t> bytes = {paced.Next(read), paced.Next(read), paced.Next(read),
                                           paced.Next(read)};
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x20, 0xA0, 0xB0, 0xB0}));
  EXPECT_EQ(port.reads(), 6);
  ASSERT_EQ(waiter.calls().size(), 2u);
  for (const WaitCall& call : waiter.calls()) {
    ASSERT_TRUE(call.deadline.has_value());
    EXPECT_LE(*call.deadline - call.at, kPacedReadPeriod);
    EXPECT_GT(*call.deadline - call.at, kPacedReadPeriod / 2);
    EXPECT_TRUE(call.fds.empty());
  }
}

}  // namespace
}  // namespace veltrano
