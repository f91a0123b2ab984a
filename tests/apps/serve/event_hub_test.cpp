// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/event_hub.h"

#include <gtest/gtest.h>

#include <thread>

namespace veltrano::serve {
namespace {

using std::chrono::milliseconds;

// Sequence numbers start at 1, so a reader passes 0 to mean it has seen nothing, and a wait of 0
// ms makes After answer at once even when it has nothing to give.
TEST(EventHub, ReadersGetWhatCameAfterTheirLastInOrder) {
  EventHub hub(3);
  EXPECT_EQ(hub.Latest(), 0u);
  EXPECT_TRUE(hub.After(0, milliseconds(0)).events.empty());
  hub.Publish("change", "a");
  hub.Publish("call", "b");
  const EventBatch batch = hub.After(0, milliseconds(0));
  ASSERT_EQ(batch.events.size(), 2u);
  EXPECT_EQ(batch.events[0].sequence, 1u);
  EXPECT_EQ(batch.events[1].type, "call");
  EXPECT_EQ(batch.events[1].data, "b");
  EXPECT_EQ(hub.After(1, milliseconds(0)).events.size(), 1u);
  EXPECT_TRUE(hub.After(2, milliseconds(0)).events.empty());
}

// A reader so far behind that the ring lost what it missed is told so, not given a gap.
TEST(EventHub, ReaderTooFarBehindIsToldItMissedEvents) {
  // Room for 3 of the 5 events leaves 3, 4 and 5 held. A reader at 1 still needs event 2 and has
  // missed it; a reader at 2 needs 3 next, the oldest one held, and has missed nothing.
  EventHub hub(3);
  for (const char* data : {"1", "2", "3", "4", "5"}) hub.Publish("change", data);
  EXPECT_TRUE(hub.After(0, milliseconds(0)).missed);
  EXPECT_TRUE(hub.After(1, milliseconds(0)).missed);
  const EventBatch batch = hub.After(2, milliseconds(0));
  EXPECT_FALSE(batch.missed);
  ASSERT_EQ(batch.events.size(), 3u);
  EXPECT_EQ(batch.events.front().data, "3");
}

TEST(EventHub, WaitingReaderWakesOnPublishAndOnClose) {
  EventHub hub;
  std::thread publisher([&hub] { hub.Publish("change", "x"); });
  const EventBatch batch = hub.After(0, std::chrono::minutes(1));
  publisher.join();
  ASSERT_EQ(batch.events.size(), 1u);
  std::thread closer([&hub] { hub.Close(); });
  // Event 1 was the last published, so nothing newer can end this wait before its minute is up:
  // only the close can.
  EXPECT_TRUE(hub.After(1, std::chrono::minutes(1)).closed);
  closer.join();
}

}  // namespace
}  // namespace veltrano::serve
