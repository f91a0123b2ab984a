// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "text/quoted_text.h"

namespace veltrano {
namespace {

// Microseconds since midnight.
constexpr std::int64_t At(int h, int m, int s, int hundredths, int micro = 0) {
  // The LL makes the whole sum 64 bits wide, since a day in microseconds does not fit in 32.
  // At(10, 15, 30, 50) is 36,930 seconds and 500,000 microseconds, so 36,930,500,000. The
  // arguments are not checked; micro comes on top of the hundredths, so 99 and 9'999 together give
  // .999999.
  return ((h * 60LL + m) * 60 + s) * kMicrosecondsPerSecond + hundredths * 10'000LL + micro;
}

// Events as the tests write them down: a time and the status byte of its line.
struct StatusAt {
  // Microseconds since midnight for a trace without a date, since 1970-01-01 for a dated one;
  // cases that cross midnight add whole days themselves.
  std::int64_t time;
  std::uint8_t status;
};
// Turns the short form into what the parser returns, so that a whole trace can be compared in one
// go. Order and duplicates are kept, because both count in the comparison.
std::vector<Observation> Events(const std::vector<StatusAt>& events) {
  std::vector<Observation> observations;
  for (const StatusAt& event : events) {
    observations.push_back(ObservationOfStatus(event.time, event.status));
  }
  return observations;
}

// Blanks or a tab may part time and value, the prefix may be 0x or 0X, and a single digit f means
// 0x0F. Two events at the same time are both kept, in the order of their lines. A fraction is read
// by its place, so .07 is 70,000 microseconds.
TEST(TraceParserTest, ReadsEventsCommentsBlankLinesAndBothValueForms) {
  const std::string text =
      "# a seized trunk\n"
      "\n"
      "10:15:30.00 20\n"
      "10:15:33.50\t0xA0   # answer comes\r\n"
      "   \t\n"
      "10:15:33.50 0Xb0\n"
      "10:15:34.07 f\n"
      "23:59:59.99 00";  // no line end at the end
  EXPECT_EQ(ParseTrace(text, "t.txt"), Events({{At(10, 15, 30, 0), 0x20},
                                               {At(10, 15, 33, 50), 0xA0},
                                               {At(10, 15, 33, 50), 0xB0},
                                               {At(10, 15, 34, 7), 0x0F},
                                               {At(23, 59, 59, 99), 0x00}}));
}

TEST(TraceParserTest, AnEarlierTimeLiesOnTheNextDay) {
  // Each step back in time adds one day to the days already passed. From 23:59:59.00 to
  // 00:00:00.50 is the first step, the equal time adds nothing, and .40 after .50 is the second,
  // which puts the last event two days on.
  std::vector<Observation> events =
      ParseTrace("23:59:59.00 20\n00:00:00.50 A0\n00:00:00.50 20\n00:00:00.40 A0\n", "t");
  // Stops the test here if the count is wrong, since the lines below index the events directly.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].time, At(23, 59, 59, 0));
  EXPECT_EQ(events[1].time, kMicrosecondsPerDay + At(0, 0, 0, 50));
  EXPECT_EQ(events[2].time, kMicrosecondsPerDay + At(0, 0, 0, 50));  // the same time: same day
  EXPECT_EQ(events[3].time, 2 * kMicrosecondsPerDay + At(0, 0, 0, 40));
}

TEST(TraceParserTest, MalformedLinesNameTheFileAndTheLine) {
  struct Bad {
    const char* text;
    const char* expected;  // the start of the message
  };
  // Each of these fails for one reason: a point needs a digit after it, hours end at 23, minutes
  // and seconds at 59, and a value has at most two hexadecimal digits, so 100 is refused. A
  // comment sign cuts the line first, which leaves "# A0" without a value. In the last two cases
  // the lines before the bad one are good, and comments and blank lines count towards its number.
  const Bad kBad[] = {
      {"10:15:30. 20", "trace run.trc line 1: bad time \"10:15:30.\""},
      {"24:00:00.00 20", "trace run.trc line 1: bad time"},
      {"10:15:30.1234567 20", "trace run.trc line 1: bad time"},  // six fraction digits at most
      {"10:60:00.00 20", "trace run.trc line 1: bad time"},
      {"10:15:60.00 20", "trace run.trc line 1: bad time"},
      {"10-15-30.00 20", "trace run.trc line 1: bad time"},
      {"A0 10:15:30.00", "trace run.trc line 1: bad time \"A0\""},
      {"10:15:30.00", "trace run.trc line 1: no value after the time"},
      {"10:15:30.00 # A0", "trace run.trc line 1: no value after the time"},
      {"10:15:30.00 G0", "trace run.trc line 1: bad value \"G0\""},
      {"10:15:30.00 100", "trace run.trc line 1: bad value \"100\""},
      {"10:15:30.00 0x", "trace run.trc line 1: bad value \"0x\""},
      {"10:15:30.00 -1", "trace run.trc line 1: bad value \"-1\""},
      {"10:15:30.00 20 30", "trace run.trc line 1: \"30\" after the value"},
      {"10:15:30.00 A0x", "trace run.trc line 1: bad value \"A0x\""},
      // Control bytes of the line are shown, not sent to the terminal.
      {"10:15:30.00 \x1b[2J", "trace run.trc line 1: bad value \"\\x1B[2J\""},
      {"10:15:30.00 20\r\n10:15:31.00 A0;\r\n", "trace run.trc line 2: bad value \"A0;\""},
      {"# heading\n\n10:15:30.00 20\n10:15:31.00 2O\n", "trace run.trc line 4: bad value \"2O\""},
  };
  for (const Bad& bad : kBad) {
    SCOPED_TRACE(bad.text);
    try {
      ParseTrace(bad.text, "run.trc");
      // Reached only when ParseTrace returns, so a bad line that is taken fails the test instead
      // of passing unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const TraceError& error) {
      // rfind with position 0 can match only at the start, so this asks whether the message begins
      // with the expected text; what follows it is left open.
      EXPECT_EQ(std::string(error.what()).rfind(bad.expected, 0), 0u) << error.what();
    }
  }
}

// Comments and blank lines alone do not make a trace, not even a comment that holds a well-formed
// event line.
TEST(TraceParserTest, ATraceWithoutEventsIsRefused) {
  for (const char* text : {"", "\n\n", "# only a comment\n", "\r\n# 10:15:30.00 20\r\n"}) {
    EXPECT_THROW(ParseTrace(text, "empty.trc"), TraceError) << text;
  }
}

// The recording format: fractions of every length, the full byte, date lines, midnight.
struct ReadCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores, as GoogleTest demands.
  const char* name;
  const char* text;
  std::vector<StatusAt> events;
  // Set to true for the cases with a date line; their event times then include the days since
  // 1970-01-01.
  bool dated = false;
};

constexpr std::int64_t kDay20261223 = 20'810;  // days from 1970-01-01 to 2026-12-23

const ReadCase kReadCases[] = {
    {"FractionsOfEveryLength",
     "10:15:30.5 01\n10:15:30.50 02\n10:15:30.500 03\n10:15:30.5000 04\n10:15:30.50000 05\n"
     "10:15:30.500000 06\n10:15:30.000001 07\n10:15:30.999999 08\n",
     {{At(10, 15, 30, 50), 1},
      {At(10, 15, 30, 50), 2},
      {At(10, 15, 30, 50), 3},
      {At(10, 15, 30, 50), 4},
      {At(10, 15, 30, 50), 5},
      {At(10, 15, 30, 50), 6},
      {At(10, 15, 30, 0, 1) + kMicrosecondsPerDay, 7},  // earlier than .5: the next day
      {At(10, 15, 30, 99, 9'999) + kMicrosecondsPerDay, 8}}},
    {"TheFullStatusByte",
     "00:00:00.000000 FF\n00:00:00.000001 0x0f\n00:00:00.000002 00\n00:00:00.000003 5\n",
     {{0, 0xFF}, {1, 0x0F}, {2, 0x00}, {3, 0x05}}},
    {"ARecordingWithItsHeader",
     "# veltrano recording\n# port demo\n# date 2026-12-23\n14:58:46.123456 A0\n"
     "14:58:49.125002 20\n",
     {{kDay20261223 * kMicrosecondsPerDay + At(14, 58, 46, 12, 3'456), 0xA0},
      {kDay20261223 * kMicrosecondsPerDay + At(14, 58, 49, 12, 5'002), 0x20}},
     true},
    {"MidnightWithADateLine",
     "# date 2026-12-23\n23:59:59.900000 20\n#date   2026-12-24 \r\n00:00:00.100000 A0\n",
     {{kDay20261223 * kMicrosecondsPerDay + At(23, 59, 59, 90), 0x20},
      {(kDay20261223 + 1) * kMicrosecondsPerDay + At(0, 0, 0, 10), 0xA0}},
     true},
    {"MidnightWithoutADateLineInADatedTrace",
     "# date 2026-12-23\n23:59:59.9 20\n00:00:00.1 A0\n# date 2026-12-24\n00:00:00.2 20\n",
     {{kDay20261223 * kMicrosecondsPerDay + At(23, 59, 59, 90), 0x20},
      {(kDay20261223 + 1) * kMicrosecondsPerDay + At(0, 0, 0, 10), 0xA0},
      {(kDay20261223 + 1) * kMicrosecondsPerDay + At(0, 0, 0, 20), 0x20}},
     true},
    {"ADateLineDaysAheadAllowsAnyTime",
     "# date 2026-12-23\n12:00:00.00 20\n# date 2026-12-25\n13:00:00.00 A0\n"
     "# date 2026-12-25\n13:00:00.00 20\n",
     {{kDay20261223 * kMicrosecondsPerDay + At(12, 0, 0, 0), 0x20},
      {(kDay20261223 + 2) * kMicrosecondsPerDay + At(13, 0, 0, 0), 0xA0},
      {(kDay20261223 + 2) * kMicrosecondsPerDay + At(13, 0, 0, 0), 0x20}},
     true},
    {"OtherCommentsStayComments",
     "# dates are local\n# the date 2026-13-99 is no date line\n10:00:00.00 20 # date x\n",
     {{At(10, 0, 0, 0), 0x20}}},
    {"ALeadingByteOrderMarkIsSkipped",
     "\xEF\xBB\xBF"
     "10:00:00.00 20\n",
     {{At(10, 0, 0, 0), 0x20}}},
    {"AByteOrderMarkBeforeADateLine",
     "\xEF\xBB\xBF# date 1970-01-02\n00:00:01.00 20\n",
     {{kMicrosecondsPerDay + kMicrosecondsPerSecond, 0x20}},
     true},
};

// Holds no state; it only carries the parameter. The plain TESTs below share its name but do not
// use it: the cases of the table run under the suite name Format/TraceReadTest, so the two do not
// clash.
class TraceReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(TraceReadTest, GivesTheEventsAndWhetherTheyAreDated) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(ParseTrace(c.text, "t"), Events(c.events));
  // ParseTrace gives back only the events, so the same text goes through a reader of its own, line
  // by line, to ask whether it was dated.
  TraceReader reader("t");
  std::string_view text = c.text;
  while (!text.empty()) {
    // For a last line without a line feed, find gives npos and min turns it into the rest of the
    // text. The second min keeps remove_prefix within the view, where going past the end would be
    // undefined: with two characters left and no line feed, end is 2 and min(3, 2) removes 2.
    const std::size_t end = std::min(text.find('\n'), text.size());
    reader.Feed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  EXPECT_EQ(reader.dated(), c.dated);
}

// Names each test after its case instead of a running number, so a failure tells which entry of
// the table broke.
INSTANTIATE_TEST_SUITE_P(Format, TraceReadTest, testing::ValuesIn(kReadCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The hundredths are cut off and not rounded: .079999 is 79,999 microseconds, which gives 7
// hundredths, just as .07 does. Rounding would show 8 and the two traces would differ.
TEST(TraceReadTest, ATwoDigitTraceAndItsSixDigitTwinShowTheSameTimes) {
  const std::vector<Observation> two = ParseTrace("10:15:30.07 20\n10:15:33.50 A0\n", "t");
  const std::vector<Observation> six = ParseTrace("10:15:30.079999 20\n10:15:33.500001 A0\n", "t");
  for (std::size_t i = 0; i < two.size(); ++i) {
    const TimeOfDay a = TraceTimeOfDay(two[i].time);
    const TimeOfDay b = TraceTimeOfDay(six[i].time);
    EXPECT_EQ((std::vector<int>{a.hours, a.minutes, a.seconds, a.hundredths}),
              (std::vector<int>{b.hours, b.minutes, b.seconds, b.hundredths}));
  }
}

// The number is that of the line fed last, counted from 1; lines that give no event move it on as
// well.
TEST(TraceReadTest, TheLineNumberCountsEveryLine) {
  TraceReader reader("t");
  EXPECT_FALSE(reader.Feed("# heading"));
  EXPECT_FALSE(reader.Feed(""));
  EXPECT_EQ(reader.Feed("10:00:00.25 A0\r"), ObservationOfStatus(At(10, 0, 0, 25), 0xA0));
  EXPECT_EQ(reader.line_number(), 3);
}

// What goes back, or a date line that is not one, is a malformed line.
TEST(TraceParserTest, MalformedDateLinesAndTimesThatGoBack) {
  struct Bad {
    const char* text;
    const char* expected;  // in the message
  };
  // An event that passed midnight moves the date too: after 23:00 and then 01:00 the reader stands
  // on 2026-12-24, so a line naming 2026-12-23 goes back. A date line that repeats the current
  // date pins the day, so the earlier time after it is refused and not moved to the next day. 2026
  // has no 29 February. A byte order mark is skipped once, at the very start; a second one, or one
  // on a later line, belongs to the time.
  const Bad kBad[] = {
      {"# date\n", "line 1: no date after \"# date\""},
      {"# date 2026-12-32\n", "line 1: bad date \"2026-12-32\""},
      {"# date 2026-02-29\n", "line 1: bad date \"2026-02-29\""},
      {"# date 26-12-23\n", "line 1: bad date \"26-12-23\""},
      {"# date 2026-12-23 monday\n", "line 1: \"monday\" after the date"},
      {"10:00:00.00 20\n# date 2026-12-23\n", "line 2: a date line after events without a date"},
      {"# date 2026-12-23\n# date 2026-12-22\n",
       "line 2: the date 2026-12-22 goes back before 2026-12-23"},
      {"# date 2026-12-23\n23:00:00.00 20\n01:00:00.00 A0\n# date 2026-12-23\n",
       "line 4: the date 2026-12-23 goes back before 2026-12-24"},
      {"# date 2026-12-23\n12:00:00.00 20\n# date 2026-12-23\n11:59:59.999999 A0\n",
       "line 4: bad time \"11:59:59.999999\", earlier than the event before it on the same date"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "10:00:00.00 20\n",
       "line 1: bad time \"\xEF\xBB\xBF"
       "10:00:00.00\""},
      {"10:00:00.00 20\n\xEF\xBB\xBF"
       "10:00:01.00 20\n",
       "line 2: bad time"},
  };
  for (const Bad& bad : kBad) {
    SCOPED_TRACE(bad.text);
    try {
      ParseTrace(bad.text, "run.trc");
      ADD_FAILURE() << "accepted";
    } catch (const TraceError& error) {
      // The file name comes before the expected text, so that text is looked for anywhere in the
      // message; the next check pins the beginning.
      EXPECT_NE(std::string(error.what()).find(bad.expected), std::string::npos) << error.what();
      EXPECT_EQ(std::string(error.what()).rfind("trace run.trc line ", 0), 0u) << error.what();
    }
  }
}

// A message never carries a long word whole nor a byte that could drive the terminal, and the
// file name is quoted the same way.
TEST(TraceParserTest, MessagesCutLongWordsAndEscapeControlsAndTheFileName) {
  struct Case {
    std::string text;
    std::string file;
    std::string expected;
  };
  // All its characters are valid hexadecimal digits, so only its length makes it a bad value.
  const std::string long_word(10'000'000, '7');
  // A cut word ends with the closing quote and then the dots, which shows that they are not part
  // of it. Control characters in UTF-8 are escaped byte by byte, and so are bytes that form no
  // valid UTF-8. The literals are split after some escapes because a hexadecimal escape takes in
  // each hexadecimal digit that follows: "\x9B2J" in one piece would read the 2 as part of the
  // number.
  const Case kCases[] = {
      {"10:00:00.00 " + long_word, "t",
       "bad value \"" + long_word.substr(0, kQuotedTextLimit) + "\"..." + " (a hexadecimal"},
      {"10:00:00.00 \xC2\x9B"
       "2J",
       "t", "bad value \"\\xC2\\x9B2J\""},  // CSI in UTF-8
      {"10:00:00.00 \xC2\x9D"
       "0;x",
       "t", "bad value \"\\xC2\\x9D0;x\""},  // OSC in UTF-8
      {"10:00:00.00 \x9B"
       "2J",
       "t", "bad value \"\\x9B2J\""},  // a bare C1 byte
      {"10:00:00.00 \x7F\xFF\xC3", "t", "bad value \"\\x7F\\xFF\\xC3\""},
      {"10:00:00.00 \xD0\x96", "t", "bad value \"\xD0\x96\""},  // valid UTF-8 stands
      {"10:00:00.00 x", "my \x1B[2Jtrace", "trace \"my \\x1B[2Jtrace\" line 1: "},
  };
  for (const Case& c : kCases) {
    // Only the start is shown, or a failure would print the ten million digits.
    SCOPED_TRACE(c.text.substr(0, 40));
    try {
      ParseTrace(c.text, c.file);
      ADD_FAILURE() << "accepted";
    } catch (const TraceError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
      // Bounds the whole message and not just the quoted word, so kQuotedTextLimit cannot grow to
      // 400 without failing here.
      EXPECT_LT(message.size(), 400u);
    }
  }
}

TEST(TraceFormatTest, WritesWhatItReads) {
  EXPECT_EQ(FormatTraceEvent(At(14, 58, 46, 12, 3'456), 0xA0), "14:58:46.123456 A0\n");
  EXPECT_EQ(FormatTraceEvent(0, 0x0F), "00:00:00.000000 0F\n");
  // The last microsecond of a day, the largest time of day there is: 86,399,999,999.
  EXPECT_EQ(FormatTraceEvent(kMicrosecondsPerDay - 1, 0xFF), "23:59:59.999999 FF\n");
  const std::chrono::year_month_day date{std::chrono::year(2026), std::chrono::December,
                                         std::chrono::day(23)};
  EXPECT_EQ(FormatTraceDate(date), "# date 2026-12-23\n");
  EXPECT_EQ(FormatRecordingHeader("replay:/tmp/a b", date),
            "# veltrano recording\n# port replay:/tmp/a b\n# date 2026-12-23\n");
  // The first line has 20 characters and its line feed, so 21 is where the port line must begin. A
  // quote in the name makes the whole name quoted, while the blank in the case above does not.
  EXPECT_EQ(FormatRecordingHeader("replay:\"", date).find("# port \"replay:\\\"\"\n"), 21u);
  // A line feed in the name must not start a line of its own, which a reader would take for a line
  // of the recording.
  EXPECT_EQ(FormatRecordingHeader("x\ny", date).find("\ny"), std::string::npos);

  // Round trip over midnight: the events carry only their time of day, so the date line between
  // them has to carry the new day. The sum goes through sys_days because year_month_day cannot add
  // days.
  const std::string text = FormatRecordingHeader("demo", date) +
                           FormatTraceEvent(At(23, 59, 59, 99, 9'999), 0xA0) +
                           FormatTraceDate(std::chrono::sys_days(date) + std::chrono::days(1)) +
                           FormatTraceEvent(At(0, 0, 0, 0, 1), 0x20);
  const std::vector<Observation> events = ParseTrace(text, "t");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(TraceDate(events[0].time), date);
  EXPECT_EQ(TraceDate(events[1].time), std::chrono::sys_days(date) + std::chrono::days(1));
  EXPECT_EQ(TraceMicrosecondOfDay(events[1].time), 1);
  EXPECT_EQ(StatusByte(events[1]), 0x20);
}

// Mark lines: the recorder's start and stop, times ordered as events' are (an earlier time lies
// on the next day), given as marks and not as events; a bad one names its line.
TEST(TraceMarkTest, StartAndStopLinesAreMarksWithTheirTimes) {
  TraceReader reader("rec");
  const std::vector<std::string> lines = {"# date 2026-12-23",  "# start 23:59:00.5",
                                          "23:59:01.000000 20", "# stop 00:00:02.25",
                                          "# a comment",        "# starting is no mark"};
  // Gets one entry for each line, so that an index is the place in lines; the event's entry is
  // left empty, as it is no mark.
  std::vector<std::optional<Observation>> marks;
  int events = 0;
  for (const std::string& line : lines) {
    const std::optional<Observation> read = reader.Feed(line);
    const bool event = read && read->kind == Observation::Kind::kLineBits;
    events += event ? 1 : 0;
    marks.push_back(event ? std::nullopt : read);
  }
  EXPECT_EQ(events, 1);
  // The day number comes from the reader itself: an event at midnight is needed because a trace
  // without events is refused.
  const std::int64_t day = TraceDay(ParseTrace("# date 2026-12-23\n00:00:00.0 20\n", "t")[0].time);
  EXPECT_EQ(marks[1],
            Observation::OfMark(day * kMicrosecondsPerDay + At(23, 59, 0, 50), MarkKind::kStart));
  EXPECT_FALSE(marks[2].has_value());
  // 00:00:02.25 is earlier than the event at 23:59:01, so the stop mark lies on the day after the
  // date line.
  EXPECT_EQ(marks[3], Observation::OfMark((day + 1) * kMicrosecondsPerDay + At(0, 0, 2, 25),
                                          MarkKind::kStop));
  EXPECT_FALSE(marks[4].has_value());
  EXPECT_FALSE(marks[5].has_value());
  EXPECT_EQ(FormatTraceMark(MarkKind::kStart, At(9, 5, 0, 0, 7)), "# start 09:05:00.000007\n");
  EXPECT_EQ(FormatTraceMark(MarkKind::kStop, At(23, 0, 0, 1)), "# stop 23:00:00.010000\n");
  // The good event after each bad mark keeps the trace from being refused for having no events, so
  // the error can only come from the mark.
  for (const char* bad : {"# start\n", "# stop 25:00:00.0\n", "# start 10:00:00.0 now\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseTrace(std::string(bad) + "10:00:01.0 20\n", "rec"), TraceError);
  }
}

// How a recording ended: a run that stopped cleanly ends with its stop mark; one that did not
// ends with an event or its start mark, whose time the next run's stop mark takes.
TEST(TraceMarkTest, UnstoppedEndIsTheLastTimeWhenNoStopMarkFollowsIt) {
  // The header is dated, yet the times expected below are plain times of day without the days of
  // that date.
  const std::string header = "# veltrano recording\n# port demo\n# date 2026-12-23\n";
  EXPECT_EQ(UnstoppedEnd(""), std::nullopt);
  EXPECT_EQ(UnstoppedEnd(header), std::nullopt);
  // A run that stopped before its first event leaves only its start mark, which then counts as the
  // last time.
  EXPECT_EQ(UnstoppedEnd(header + "# start 10:00:00.000000\n"), At(10, 0, 0, 0));
  EXPECT_EQ(UnstoppedEnd(header + "# start 10:00:00.000000\n10:00:01.500000 A0\n"),
            At(10, 0, 1, 50));
  // The stop mark closes the run, so there is no open end to report even though an event comes
  // before it.
  EXPECT_EQ(UnstoppedEnd(header + "10:00:01.500000 A0\n# stop 10:00:02.000000\n"), std::nullopt);
  // A torn last line (no line feed) and a comment after the last event are passed over.
  EXPECT_EQ(UnstoppedEnd(header + "10:00:01.500000 A0\n# a note\n10:00:0"), At(10, 0, 1, 50));
  // A tail cut in the middle of a line: that piece is no time.
  EXPECT_EQ(UnstoppedEnd("0:00:01.500000 A0\n"), std::nullopt);
}

// Date lines may state the UTC offset; the times then keep the first one, so that the hour the
// end of summer time repeats follows on, and a time that goes back in UTC is still refused.
TEST(TraceOffsetTest, DateLinesWithAnOffsetOrderTheTimesInUtc) {
  TraceReader reader("summer");
  std::vector<std::int64_t> times;
  for (const char* line : {"# date 2026-10-25 +02:00", "02:59:00.0 20", "# date 2026-10-25 +01:00",
                           "02:10:00.0 A0", "# date 2026-10-26", "00:00:01.0 20"}) {
    // Date lines give no event, so times holds the three event lines only.
    if (const auto event = reader.Feed(line)) times.push_back(event->time);
  }
  ASSERT_EQ(times.size(), 3u);
  // 02:59 at +02:00 is 00:59 UTC and 02:10 at +01:00 is 01:10 UTC, eleven minutes later, although
  // the clock seems to go back by 49.
  EXPECT_EQ(times[1] - times[0], 11 * 60 * kMicrosecondsPerSecond);
  EXPECT_EQ(reader.utc_offset(), 3600);  // a date line without one keeps it
  EXPECT_EQ(reader.first_utc_offset(), 7200);
  // 00:00:01 at +01:00 is 23:00:01 UTC on the day before, which is 01:00:01 at the first offset,
  // +02:00.
  EXPECT_EQ(TraceMicrosecondOfDay(times[2]), At(1, 0, 1, 0));  // in the first offset's terms
  const std::chrono::year_month_day date{std::chrono::year(2026), std::chrono::October,
                                         std::chrono::day(25)};
  EXPECT_EQ(FormatTraceDate(date, 3600), "# date 2026-10-25 +01:00\n");
  EXPECT_EQ(FormatTraceDate(date, -(5 * 3600 + 30 * 60)), "# date 2026-10-25 -05:30\n");
  // An offset of zero is still written; only the call without an offset leaves it out.
  EXPECT_EQ(FormatTraceDate(date, 0), "# date 2026-10-25 +00:00\n");
  struct Bad {
    const char* text;
    const char* expected;
  };
  // The hours of an offset need two digits and must stay below 24. In the last case the clock goes
  // on from 02:10 to 02:20, but in UTC that is from 01:10 back to 00:20, and the date is the same,
  // so it is refused.
  for (const Bad& bad : {Bad{"# date 2026-10-25 +1:00\n", "\"+1:00\" after the date is no UTC"},
                         Bad{"# date 2026-10-25 +24:00\n", "no UTC offset"},
                         Bad{"# date 2026-10-25 +01:00 x\n", "\"x\" after the offset"},
                         Bad{"# date 2026-10-25 +01:00\n02:10:00.0 20\n"
                             "# date 2026-10-25 +02:00\n02:20:00.0 20\n",
                             "earlier than the event before it"}}) {
    SCOPED_TRACE(bad.text);
    try {
      ParseTrace(std::string(bad.text) + "23:00:00.0 20\n", "z");
      ADD_FAILURE() << "accepted";
    } catch (const TraceError& error) {
      EXPECT_NE(std::string(error.what()).find(bad.expected), std::string::npos) << error.what();
    }
  }
}

TEST(TraceTimeOfDayTest, GivesTheTimeOfDayOnAnyDay) {
  TimeOfDay t = TraceTimeOfDay(At(10, 15, 33, 50));
  EXPECT_EQ((std::vector<int>{t.hours, t.minutes, t.seconds, t.hundredths}),
            (std::vector<int>{10, 15, 33, 50}));
  // Whole days fall away: a day and half a second shows 0, 0, 0, 50.
  t = TraceTimeOfDay(kMicrosecondsPerDay + At(0, 0, 0, 50));
  EXPECT_EQ((std::vector<int>{t.hours, t.minutes, t.seconds, t.hundredths}),
            (std::vector<int>{0, 0, 0, 50}));
  t = TraceTimeOfDay(At(23, 59, 59, 99));
  EXPECT_EQ((std::vector<int>{t.hours, t.minutes, t.seconds, t.hundredths}),
            (std::vector<int>{23, 59, 59, 99}));
}

}  // namespace
}  // namespace veltrano

namespace veltrano {
namespace {

// The trunk line of a header names the trunk: the first one before the first event counts, its
// name as written (blanks around it left out); a later one is a comment. What the writer writes
// is read back as the name, and a name that would break its line is written quoted.
TEST(TraceTrunkLineTest, TheHeadersTrunkLineNamesTheTrunk) {
  struct Case {
    std::string text;
    std::optional<std::string> trunk;
  };
  // The word must be exactly "trunk", so "trunks" is a comment, and without a name the line gives
  // none. The name with a line feed comes back in its quoted form, with \x0A as four characters:
  // the reader does not undo the quoting.
  const Case kCases[] = {
      {"# veltrano recording\n# port demo\n10:00:00.0 A0\n", std::nullopt},
      {"# trunk east/7\n10:00:00.0 A0\n", "east/7"},
      {"#trunk \t Exchange East 7 \t\n10:00:00.0 A0\n", "Exchange East 7"},
      {"# trunk\n10:00:00.0 A0\n", std::nullopt},
      {"# trunks are these\n10:00:00.0 A0\n", std::nullopt},
      {"# trunk a\n# trunk b\n10:00:00.0 A0\n", "a"},
      {"10:00:00.0 A0\n# trunk late\n10:00:01.0 A0\n", std::nullopt},
      {FormatTraceTrunk("east/7") + "10:00:00.0 A0\n", "east/7"},
      {FormatTraceTrunk("two\nlines") + "10:00:00.0 A0\n", "\"two\\x0Alines\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    TraceReader reader("t.trace");
    std::size_t at = 0;
    int events = 0;
    // Needs a line feed at the end of each text, as the cases have; npos + 1 would be 0 and the
    // loop would begin again.
    while (at < c.text.size()) {
      const std::size_t end = c.text.find('\n', at);
      if (reader.Feed(std::string_view(c.text).substr(at, end - at))) ++events;
      at = end + 1;
    }
    // The trunk lines must not get in the way of the events, whatever they name.
    EXPECT_GE(events, 1);
    EXPECT_EQ(reader.trunk(), c.trunk);
  }
}

// Where a recording's lines have reached, for a run that goes on in it: a line that does not
// read (torn, another's) is passed over, a mark is no event, an undated file has no day.
TEST(TraceEndTest, TheLastDayAndEventOfWhatReads) {
  struct Case {
    const char* lines;
    std::optional<std::int64_t> day;  // since 1970-01-01
    std::optional<std::int64_t> last_event_time;
  };
  constexpr std::int64_t kDay = 20'810;  // 2026-12-23
  // The day and the last event move apart: a date line two days ahead moves only the day, while
  // passing midnight moves both without a date line. The start mark at 11:00 leaves the last event
  // at 10:00. A last line without a line feed still counts here if it reads, unlike the torn piece
  // UnstoppedEnd passes over.
  const Case cases[] = {
      {"", std::nullopt, std::nullopt},
      {"10:00:00.0 20\n10:00:01.0 A0\n", std::nullopt, At(10, 0, 1, 0)},
      {"# date 2026-12-23\n10:00:00.0 20\n# start 11:00:00.0\nbroken line\n", kDay,
       kDay * kMicrosecondsPerDay + At(10, 0, 0, 0)},
      {"# date 2026-12-23\n10:00:00.0 20\n# date 2026-12-25\n", kDay + 2,
       kDay * kMicrosecondsPerDay + At(10, 0, 0, 0)},
      {"# date 2026-12-23\n23:00:00.0 20\n01:00:00.0 A0", kDay + 1,
       (kDay + 1) * kMicrosecondsPerDay + At(1, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // Where ParseTrace throws at a line it cannot read, this goes on, so "broken line" does not
    // lose what came before it.
    const TraceEnd end = ReadTraceEnd(c.lines);
    EXPECT_EQ(end.reached_day, c.day);
    EXPECT_EQ(end.last_event_time, c.last_event_time);
  }
}

}  // namespace
}  // namespace veltrano
