/*
 * Checks how trace text becomes timed events and how faulty text is refused. ParseTrace reads a
 * text, LoadTraceFile reads a file, and TraceTimeOfDay turns an event's time back into a clock
 * reading. Times are microseconds from midnight of the first day, and At builds the expected ones.
 * Refusals are TraceErrors, and the messages compared here are tied to the parser's wording.
 */
#include "platform/ports/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace veltrano {
namespace {

// Microseconds since midnight.
constexpr std::int64_t At(int h, int m, int s, int hundredths, int micro = 0) {
  // At(10, 15, 33, 50) is 36,933 s and 50 hundredths, or 36,933,500,000 us. That is past 32 bits,
  // so 60LL makes the sum 64 bits wide from its first step.
  return ((h * 60LL + m) * 60 + s) * kMicrosecondsPerSecond + hundredths * 10'000LL + micro;
}

TEST(TraceParserTest, ReadsEventsCommentsBlankLinesAndBothValueForms) {
  // Values are hex of one or two digits, with or without 0x in either case, so "f" is 0x0F. Two
  // events at 10:15:33.50 both stay, in the order of their lines.
  const std::string text =
      "# a seized trunk\n"
      "\n"
      "10:15:30.00 20\n"
      "10:15:33.50\t0xA0   # answer comes\r\n"
      "   \t\n"
      "10:15:33.50 0Xb0\n"
      "10:15:34.07 f\n"
      "23:59:59.99 00";  // no line end at the end
  EXPECT_EQ(ParseTrace(text, "t.txt"), (std::vector<TraceEvent>{{At(10, 15, 30, 0), 0x20},
                                                                {At(10, 15, 33, 50), 0xA0},
                                                                {At(10, 15, 33, 50), 0xB0},
                                                                {At(10, 15, 34, 7), 0x0F},
                                                                {At(23, 59, 59, 99), 0x00}}));
}

TEST(TraceParserTest, AnEarlierTimeLiesOnTheNextDay) {
  std::vector<TraceEvent> events =
      ParseTrace("23:59:59.00 20\n00:00:00.50 A0\n00:00:00.50 20\n00:00:00.40 A0\n", "t");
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
      ADD_FAILURE() << "accepted";
    } catch (const TraceError& error) {
      // Searching back from position 0 can match only at the start, so this tests a prefix.
      EXPECT_EQ(std::string(error.what()).rfind(bad.expected, 0), 0u) << error.what();
    }
  }
}

TEST(TraceParserTest, ATraceWithoutEventsIsRefused) {
  // An event inside a comment does not count as one.
  for (const char* text : {"", "\n\n", "# only a comment\n", "\r\n# 10:15:30.00 20\r\n"}) {
    EXPECT_THROW(ParseTrace(text, "empty.trc"), TraceError) << text;
  }
}

TEST(TraceFileTest, ReadsAFileAndNamesOneThatCannotBeRead) {
  // A writable array, because mkstemp puts the real name into it.
  char path[] = "/tmp/veltrano-trace-XXXXXX";
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "10:15:30.00 20\n10:15:33.50 A0\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  EXPECT_EQ(LoadTraceFile(path).size(), 2u);
  ::unlink(path);

  // Two different failures: the path just unlinked no longer exists, and /tmp is a directory. Both
  // messages must name the path.
  for (const std::string& missing : {std::string(path), std::string("/tmp")}) {
    try {
      LoadTraceFile(missing);
      ADD_FAILURE() << missing << " accepted";
    } catch (const TraceError& error) {
      EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
  }
}

TEST(TraceTimeOfDayTest, GivesTheTimeOfDayOnAnyDay) {
  TimeOfDay t = TraceTimeOfDay(At(10, 15, 33, 50));
  EXPECT_EQ((std::vector<int>{t.hours, t.minutes, t.seconds, t.hundredths}),
            (std::vector<int>{10, 15, 33, 50}));
  // Whole days drop out: one day and 0.5 s reads as 00:00:00.50.
  t = TraceTimeOfDay(kMicrosecondsPerDay + At(0, 0, 0, 50));
  EXPECT_EQ((std::vector<int>{t.hours, t.minutes, t.seconds, t.hundredths}),
            (std::vector<int>{0, 0, 0, 50}));
  t = TraceTimeOfDay(At(23, 59, 59, 99));
  EXPECT_EQ((std::vector<int>{t.hours, t.minutes, t.seconds, t.hundredths}),
            (std::vector<int>{23, 59, 59, 99}));
}

}  // namespace
}  // namespace veltrano
