// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/span_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "time/time_units.h"

namespace veltrano {
namespace {

using std::chrono::year_month_day;

// Pins the text form of span events from both sides: fixed lines show what the formatter writes, a
// round trip over the alarm kinds shows that the reader undoes it, and odd lines show what the
// reader passes over. The formatter gets times within one day, while the reader adds the day of
// the date line it was fed before, so the order of the lines matters. The tests count from ten
// o'clock, 36,000,000,000 microseconds after midnight.
constexpr std::int64_t kTenOClock = 10LL * 3600 * kMicrosecondsPerSecond;
constexpr year_month_day kChristmasEve{std::chrono::year(2026), std::chrono::December,
                                       std::chrono::day(24)};

std::int64_t DayOf(year_month_day date) {
  return std::chrono::sys_days(date).time_since_epoch().count();
}

// The lines as the recorder writes them, word for word: the followers of the file and its
// readers by eye depend on them.
TEST(SpanEvents, LinesAreWrittenWordForWord) {
  struct Case {
    AlarmChange alarm;
    std::string line;
  };
  const Case cases[] = {
      {{AlarmKind::kFrameAlignmentLost, Direction::kForward, 1},
       "10:00:00.000001 frame-alignment-lost forward raised\n"},
      {{AlarmKind::kRemoteMultiframeAlarm, Direction::kBackward, 0},
       "10:00:00.000001 remote-multiframe-alarm backward cleared\n"},
      {{AlarmKind::kPseudowireRemoteFailure, Direction::kForward, 1},
       "10:00:00.000001 pseudowire-remote-failure forward raised\n"},
      {{AlarmKind::kPacketsLost, Direction::kBackward, 3},
       "10:00:00.000001 packets-lost backward 3\n"},
      {{AlarmKind::kPacketsReordered, Direction::kForward, 65535},
       "10:00:00.000001 packets-reordered forward 65535\n"},
  };
  // The extra microsecond shows that the fraction keeps its leading zeros. Amounts 1 and 0 of an
  // alarm state become words, while a count such as 3 stays a number.
  for (const Case& c : cases) EXPECT_EQ(FormatSpanEventLine(kTenOClock + 1, c.alarm), c.line);
  EXPECT_EQ(FormatSpanEventsHeader("satop:span.pcap", kChristmasEve),
            "# veltrano span events\n# port satop:span.pcap\n# date 2026-12-24\n");
}

// Every alarm in both directions raised and cleared, and counts up to the largest, read back as
// they were written, with the day of the date lines before them.
TEST(SpanEvents, EveryEventReadsBackAsWritten) {
  std::vector<Observation> written;
  std::int64_t time = kTenOClock;
  // The cast needs kinds numbered from 0 without gaps; a new kind joins the test once
  // kAlarmKindCount grows.
  for (int a = 0; a < kAlarmKindCount; ++a) {
    const auto which = AlarmKind(a);
    for (const Direction direction : {Direction::kForward, Direction::kBackward}) {
      const std::vector<std::uint16_t> amounts =
          IsCount(which) ? std::vector<std::uint16_t>{1, 3, 32767, 65535}
                         : std::vector<std::uint16_t>{1, 0};
      for (const std::uint16_t amount : amounts) {
        written.push_back(Observation::OfAlarm(time, {which, direction, amount}));
        time += 250'000;
      }
    }
  }
  const std::int64_t day = DayOf(kChristmasEve);
  std::string text = FormatSpanEventsHeader("e1:a.raw,b.raw", kChristmasEve);
  for (const Observation& o : written) text += FormatSpanEventLine(o.time, o.alarm());
  SpanEventsReader reader;
  std::vector<Observation> read;
  // Each piece of the text ends in a line feed, so find succeeds here; without the last one, end +
  // 1 would wrap to 0 and the loop would start over.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (auto o = reader.Feed(std::string_view(text).substr(at, end - at))) read.push_back(*o);
    at = end + 1;
  }
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    Observation expected = written[i];
    // The written times hold only the time of day; the header's date adds day 20,811 since 1970.
    expected.time += day * kMicrosecondsPerDay;
    EXPECT_EQ(read[i], expected) << i;
  }
}

// What is no event known here gives nothing; a carriage return and a later date line are taken.
TEST(SpanEvents, TheReaderPassesOverWhatItDoesNotKnow) {
  SpanEventsReader reader;
  // 70000 does not fit the 16 bits of an amount. No date line is among these, so the reader still
  // has no day afterwards.
  for (const std::string_view line :
       {"", "# veltrano span events", "10:00:00.000000 ais sideways raised",
        "10:00:00.000000 ais forward up", "10:00:00.000000 packets-lost forward x3",
        "10:00:00.000000 packets-lost forward 70000", "10:00:00.000000 packets-lost forward -1",
        "10:00:00.000000 channel 4", "10:00:00.000000 ais forward raised extra",
        "10:00:0 ais forward raised", "10:00:00.000000 ais forward"}) {
    EXPECT_EQ(reader.Feed(line), std::nullopt) << line;
  }
  EXPECT_EQ(reader.Feed("10:00:00.5 ais forward raised\r"),
            Observation::OfAlarm(kTenOClock + 500'000, {AlarmKind::kAis, Direction::kForward, 1}));
  // This yields no observation but sets the day for the next line. The offset does not shift that
  // time: 10:00 stays 10:00 and does not become 09:00.
  EXPECT_EQ(reader.Feed("# date 2026-12-24 +01:00"), std::nullopt);
  EXPECT_EQ(reader.Feed("10:00:00.000000 ais backward cleared"),
            Observation::OfAlarm(DayOf(kChristmasEve) * kMicrosecondsPerDay + kTenOClock,
                                 {AlarmKind::kAis, Direction::kBackward, 0}));
}

}  // namespace
}  // namespace veltrano
