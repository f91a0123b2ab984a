// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/span_events.h"

#include <array>
#include <charconv>
#include <vector>

#include "formats/trace.h"

namespace veltrano {
namespace {

constexpr char kCommentStart = '#';
// The words of an event line: the time, what, the direction, the state or count.
constexpr std::size_t kEventWords = 4;

// AlarmName and AlarmOf use an entry's position as the AlarmKind's number, so the order here must
// stay that of the enum.
constexpr std::array<std::string_view, kAlarmKindCount> kAlarmNames = {
    "frame-alignment-lost",
    "multiframe-alignment-lost",
    "ais",
    "remote-alarm",
    "remote-multiframe-alarm",
    "pseudowire-local-failure",
    "pseudowire-remote-failure",
    "packets-lost",
    "packets-reordered",
};

// Splits at blanks, a run of them counting as one, so no word returned is ever empty. The words
// are views into the caller's text and are valid only as long as it is.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const std::size_t end = line.find(' ');
    words.push_back(line.substr(0, end));
    // For the last word find gives npos, which is more than remove_prefix may take off, so the
    // rest of the line is removed by its size instead.
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  }
  return words;
}

std::optional<AlarmKind> AlarmOf(std::string_view word) {
  for (int a = 0; a < kAlarmKindCount; ++a) {
    if (word == kAlarmNames[a]) return AlarmKind(a);
  }
  return std::nullopt;
}

std::optional<Direction> DirectionOf(std::string_view word) {
  for (int d = 0; d < kDirections; ++d) {
    if (word == DirectionName(Direction(d))) return Direction(d);
  }
  return std::nullopt;
}

// The amount of the state word: 1 raised, 0 cleared; a count 1 to 65535.
std::optional<std::uint16_t> AmountOf(AlarmKind which, std::string_view word) {
  if (!IsCount(which)) {
    if (word == kRaisedWord) return 1;
    if (word == kClearedWord) return 0;
    return std::nullopt;
  }
  // The 16-bit type makes from_chars report anything above 65535 as an error. The test of rest
  // refuses a word with something after its digits, such as "3x".
  std::uint16_t count = 0;
  const auto [rest, error] = std::from_chars(word.data(), word.data() + word.size(), count);
  if (error != std::errc() || rest != word.data() + word.size()) return std::nullopt;
  return count;
}

}  // namespace

std::string_view AlarmName(AlarmKind which) {
  const auto index = static_cast<std::size_t>(which);
  // A value outside the table gets a general word instead of an index past its end.
  return index < kAlarmNames.size() ? kAlarmNames[index] : "alarm";
}

std::string_view DirectionName(Direction direction) {
  return direction == Direction::kForward ? "forward" : "backward";
}

std::string DescribeAlarm(const AlarmChange& alarm) {
  std::string text =
      std::string(AlarmName(alarm.which)) + " " + std::string(DirectionName(alarm.direction)) + " ";
  if (IsCount(alarm.which)) return text + std::to_string(alarm.amount);
  return text + std::string(alarm.raised() ? kRaisedWord : kClearedWord);
}

std::string FormatSpanEventsHeader(std::string_view port_setting,
                                   std::chrono::year_month_day date) {
  const std::string recording = FormatRecordingHeader(port_setting, date);
  // The recording header's title line gives way to the events' own.
  return std::string(1, kCommentStart) + " " + std::string(kSpanEventsTitle) + "\n" +
         recording.substr(recording.find('\n') + 1);
}

std::string FormatSpanEventLine(std::int64_t time_of_day_us, const AlarmChange& alarm) {
  // The time as a recording's event line writes it, the value left off.
  std::string line = FormatTraceEvent(time_of_day_us, 0);
  // Cuts after the first blank, which stays as the separator: "10:00:00.000000 " and then the
  // alarm's text.
  line.resize(line.find(' ') + 1);
  line.append(DescribeAlarm(alarm)).append("\n");
  return line;
}

std::optional<Observation> SpanEventsReader::Feed(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::vector<std::string_view> words = Words(line);
  if (words.empty()) return std::nullopt;
  // The first word exists and has at least one character, since blank lines have already returned
  // and Words gives no empty ones.
  if (words.front().front() == kCommentStart) {
    // "# date YYYY-MM-DD", with or without an offset after it.
    const std::string_view comment = line.substr(line.find(kCommentStart) + 1);
    const std::vector<std::string_view> comment_words = Words(comment);
    // The text after the "#" is split afresh, so "#date" and "# date" are read alike.
    if (comment_words.size() >= 2 && comment_words[0] == kTraceDateWord) {
      if (const auto date = ParseTraceDate(comment_words[1])) {
        // Days since 1970-01-01, so 1970-01-02 gives 1. The day holds for all events until the
        // next date line that parses; a date that does not parse leaves it as it was.
        day_ = std::chrono::sys_days(*date).time_since_epoch().count();
      }
    }
    return std::nullopt;
  }
  if (words.size() != kEventWords) return std::nullopt;
  const std::optional<std::int64_t> time_of_day = ParseTimeOfDay(words[0]);
  const std::optional<AlarmKind> which = AlarmOf(words[1]);
  const std::optional<Direction> direction = DirectionOf(words[2]);
  if (!time_of_day || !which || !direction) return std::nullopt;
  // Read only once the kind is known, because the kind decides whether the last word must be a
  // state or a number.
  const std::optional<std::uint16_t> amount = AmountOf(*which, words[3]);
  if (!amount) return std::nullopt;
  // With day_ at 1, an event one second after midnight gets 86400000000 + 1000000 = 86401000000
  // microseconds.
  return Observation::OfAlarm(day_ * kMicrosecondsPerDay + *time_of_day,
                              {*which, *direction, *amount});
}

}  // namespace veltrano
