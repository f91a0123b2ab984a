// SPDX-License-Identifier: GPL-3.0-or-later
// Paced reading: one read a period while the byte stands, the next read at once after a change.
#include "platform/ports/paced_reads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "doubles/fake_status_port.h"
#include "doubles/fake_waiter.h"
#include "platform/ports/status_port.h"

namespace veltrano {
namespace {

TEST(PacedReadsTest, AStandingByteIsReadOnceAPeriod) {
  FakeWaiter waiter(WaitEnd::kDeadline);
  PacedReads paced(waiter);
  FakeStatusPort port({0x20, 0x20, 0x20, 0xA0, 0xB0, 0xB0, 0xB0});
  // The bytes, and whether each read slept first.
  std::vector<std::uint8_t> bytes;
  std::vector<bool> slept;
  for (int read = 0; read < 7; ++read) {
    const std::size_t waits = waiter.calls().size();
    bytes.push_back(paced.Next([&port] { return port.ReadStatusPort(); }));
    slept.push_back(waiter.calls().size() > waits);
  }
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x20, 0x20, 0x20, 0xA0, 0xB0, 0xB0, 0xB0}));
  // The first read and the one after it at once; once the byte stood, a sleep before each read
  // until a change; after the changes (0xA0, 0xB0) the next at once; then sleeps again.
  EXPECT_EQ(slept, (std::vector<bool>{false, false, true, true, false, false, true}));
  EXPECT_EQ(port.reads(), 7);
  for (const WaitCall& call : waiter.calls()) {
    ASSERT_TRUE(call.deadline.has_value());
    EXPECT_LE(*call.deadline - call.at, kPacedReadPeriod);
    EXPECT_GT(*call.deadline - call.at, kPacedReadPeriod / 2);
    EXPECT_TRUE(call.fds.empty());
  }
}

}  // namespace
}  // namespace veltrano
