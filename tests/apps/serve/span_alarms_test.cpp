// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/span_alarms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/limits.h"
#include "doubles/memory_followed_files.h"
#include "apps/serve/follower.h"
#include "serve_fixture.h"

namespace veltrano::serve {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kHeader =
    "# veltrano span events\n"
    "# port satop:span.pcap\n"
    "# date 2026-12-24\n";

// The series of one span, as the exposition shows them (the labels in the order of their names).
struct OneSpan {
  Metrics metrics{analysis::Limits()};
  std::unique_ptr<SpanMetrics> series = metrics.AddSpan("east");
  SpanAlarms alarms{*series};
  std::string Text() { return metrics.Text(); }
};

std::string AlarmSeries(std::string_view alarm, std::string_view direction, int value) {
  return "veltrano_span_alarm{alarm=\"" + std::string(alarm) + "\",direction=\"" +
         std::string(direction) + "\",span=\"east\"} " + std::to_string(value) + "\n";
}

// Each event line the recorder writes moves its series; the header, date lines, other events
// and broken lines move none.
TEST(SpanAlarms, EachEventLineMovesItsSeries) {
  struct Case {
    std::string_view lines;
    std::string shown;  // a series line of the exposition after them
    std::string standing;
  };
  const Case cases[] = {
      {"10:00:00.000000 frame-alignment-lost forward raised\n",
       AlarmSeries("frame-alignment-lost", "forward", 1), "frame-alignment-lost forward"},
      {"10:00:00.000000 ais backward raised\n10:00:01.000000 ais backward cleared\n",
       AlarmSeries("ais", "backward", 0), ""},
      {"10:00:00.000000 multiframe-alignment-lost backward raised\n",
       AlarmSeries("multiframe-alignment-lost", "backward", 1),
       "multiframe-alignment-lost backward"},
      {"10:00:00.000000 remote-alarm forward raised\n"
       "10:00:00.000000 remote-multiframe-alarm backward raised\n",
       AlarmSeries("remote-multiframe-alarm", "backward", 1),
       "remote-alarm forward, remote-multiframe-alarm backward"},
      {"10:00:00.000000 pseudowire-local-failure forward raised\n",
       AlarmSeries("pseudowire-local-failure", "forward", 1), "pseudowire-local-failure forward"},
      {"10:00:00.000000 packets-lost forward 3\n10:00:02.000000 packets-lost forward 4\n",
       "veltrano_span_packets_lost_total{direction=\"forward\",span=\"east\"} 7\n", ""},
      {"10:00:00.000000 packets-reordered backward 2\n",
       "veltrano_span_packets_reordered_total{direction=\"backward\",span=\"east\"} 2\n", ""},
      {"# date 2026-12-25\n10:00:00.000000 ais sideways raised\n10:00:00.000000 ais forward up\n"
       "10:00:00.000000 packets-lost forward x3\n10:00:00.000000 channel 4\n"
       "10:00:00.000000 ais forward raised extra\n",
       AlarmSeries("ais", "forward", 0), ""},
  };
  for (const Case& c : cases) {
    OneSpan span;
    span.alarms.Take(kHeader);
    span.alarms.Take(c.lines);
    EXPECT_THAT(span.Text(), HasSubstr(c.shown)) << c.lines;
    EXPECT_EQ(span.alarms.Standing(), c.standing) << c.lines;
  }
}

// A line cut in two by the file's growth counts once, when its end comes; the file written anew
// clears the alarms.
TEST(SpanAlarms, LineInPiecesAndFileAnew) {
  OneSpan span;
  span.alarms.Take("10:00:00.000000 ais for");
  EXPECT_THAT(span.Text(), HasSubstr(AlarmSeries("ais", "forward", 0)));
  span.alarms.Take("ward raised\n");
  EXPECT_THAT(span.Text(), HasSubstr(AlarmSeries("ais", "forward", 1)));
  span.alarms.Begin();
  EXPECT_THAT(span.Text(), HasSubstr(AlarmSeries("ais", "forward", 0)));
  EXPECT_EQ(span.alarms.Standing(), "");
}

// A span's folder followed: its span.events is watched and read as it grows, the alarm shown on
// every channel's trunk, and its series go with the folder's span.events.
TEST(Follower, SpanFolderAlarmsFollowed) {
  MemoryFollowedFiles files;
  ScriptedServeMachine machine;
  Board board{analysis::Limits(), testing::UtcSeconds};
  files.Folder("/span");
  const std::string trace(testing::kR2Call);
  files.Append("/span/ch01.trace", trace);
  files.Append("/span/ch02.trace", trace);
  files.Append("/span/span.events", std::string(kHeader));
  Follower follower(board, files, machine, {{"east", "/span"}}, 1);
  follower.Rescan();
  EXPECT_TRUE(machine.watched.contains("/span/span.events"));
  EXPECT_THAT(board.MetricsText(), HasSubstr(AlarmSeries("ais", "forward", 0)));
  EXPECT_TRUE(board.Find("east/ch02")->State()["span_alarms"].is_null());

  files.Append("/span/span.events", "10:00:00.000000 ais forward raised\n");
  follower.Changed("/span/span.events");
  EXPECT_THAT(board.MetricsText(), HasSubstr(AlarmSeries("ais", "forward", 1)));
  for (const char* trunk : {"east/ch01", "east/ch02"}) {
    EXPECT_EQ(board.Find(trunk)->State()["span_alarms"], "ais forward") << trunk;
  }

  files.Remove("/span/span.events");
  follower.Changed("/span");
  EXPECT_THAT(board.MetricsText(), Not(HasSubstr("span=\"east\"")));
  EXPECT_FALSE(machine.watched.contains("/span/span.events"));
}

}  // namespace
}  // namespace veltrano::serve
