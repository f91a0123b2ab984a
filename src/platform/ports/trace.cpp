/*
 * Turns trace text into events whose times never go backwards across midnights, and turns such a
 * time back into a time of day. LoadTraceFile reads the whole file into memory and hands it to
 * ParseTrace, which cuts it into lines and each line into blank-separated words. The word parsers
 * report failure as an empty result, and ParseTrace makes that a TraceError with the line number.
 * The first bad line ends the parse, so a caller gets either every event or none.
 */
#include "platform/ports/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace veltrano {
namespace {

constexpr char kCommentStart = '#';
// The carriage return counts as a blank, so lines ending in CR LF parse like those ending in LF.
constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kHexPrefixes[] = {"0x", "0X"};
constexpr std::string_view kLineForm =
    "; a line is \"HH:MM:SS.hh VALUE\", such as \"10:15:30.00 A0\"";

// Never returns, so ParseTrace can dereference its optionals after the checks that call this.
[[noreturn]] void Malformed(std::string_view file_name, int line, const std::string& reason) {
  throw TraceError("trace " + std::string(file_name) + " line " + std::to_string(line) + ": " +
                   reason + std::string(kLineForm));
}

// A piece of the trace line, quoted for the message on standard error. Control bytes are shown
// as \xNN: a trace line must not be able to drive the operator's terminal.
std::string Quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative, pass for control bytes and index
    // kHex out of range.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0x0F];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// Reads two characters at the given index without a bounds check: the caller must have checked the
// length.
std::optional<int> TwoDigits(std::string_view text, std::size_t at, int limit) {
  char high = text[at];
  char low = text[at + 1];
  if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
  int value = (high - '0') * 10 + (low - '0');
  if (value > limit) return std::nullopt;
  return value;
}

// HH:MM:SS.hh as hundredths since midnight.
std::optional<std::int64_t> ParseTime(std::string_view text) {
  // The length test comes first because the fixed indexes here and in TwoDigits, up to 10, rely on
  // it.
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return std::nullopt;
  std::optional<int> hours = TwoDigits(text, 0, 23);
  std::optional<int> minutes = TwoDigits(text, 3, 59);
  std::optional<int> seconds = TwoDigits(text, 6, 59);
  std::optional<int> hundredths = TwoDigits(text, 9, 99);
  if (!hours || !minutes || !seconds || !hundredths) return std::nullopt;
  // 10:15:30.00 gives 36930 seconds, so 3693000; the largest result, 8639999, is one below
  // kHundredthsPerDay.
  return ((static_cast<std::int64_t>(*hours) * 60 + *minutes) * 60 + *seconds) * 100 + *hundredths;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One or two hexadecimal digits, with or without 0x.
std::optional<std::uint8_t> ParseValue(std::string_view text) {
  for (std::string_view prefix : kHexPrefixes) {
    if (text.starts_with(prefix)) {
      text.remove_prefix(prefix.size());
      break;
    }
  }
  // A bare "0x" is empty by now and refused. Two digits at most keep the value within 255, so the
  // cast below loses nothing.
  if (text.empty() || text.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : text) {
    int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return static_cast<std::uint8_t>(value);
}

// The next blank-separated word of text from at (moved past it); empty at the end.
std::string_view NextWord(std::string_view text, std::size_t& at) {
  at = text.find_first_not_of(kBlanks, at);
  if (at == std::string_view::npos) {
    // Leaves the position at the end, so further calls give empty words again.
    at = text.size();
    return {};
  }
  std::size_t end = text.find_first_of(kBlanks, at);
  if (end == std::string_view::npos) end = text.size();
  std::string_view word = text.substr(at, end - at);
  at = end;
  return word;
}

}  // namespace

std::vector<TraceEvent> ParseTrace(std::string_view text, std::string_view file_name) {
  std::vector<TraceEvent> events;
  // Hundredths from the first event's midnight to the current day's. After 23:59:59.00 (8639900),
  // 00:00:01.00 adds a day and becomes 8640100; an equal time stays on the same day.
  std::int64_t day_start = 0;
  // Below any time of day, so the first event cannot start a new day.
  std::int64_t previous_time_of_day = -1;
  int line_number = 0;
  std::size_t line_start = 0;
  while (line_start < text.size()) {
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string_view line = text.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    // Counted before blank lines are skipped, so messages give the line's place in the file.
    ++line_number;

    line = line.substr(0, line.find(kCommentStart));
    std::size_t at = 0;
    std::string_view time_word = NextWord(line, at);
    if (time_word.empty()) continue;  // blank or only a comment
    std::string_view value_word = NextWord(line, at);
    std::string_view extra = NextWord(line, at);

    std::optional<std::int64_t> time_of_day = ParseTime(time_word);
    if (!time_of_day) Malformed(file_name, line_number, "bad time " + Quoted(time_word));
    if (value_word.empty()) Malformed(file_name, line_number, "no value after the time");
    std::optional<std::uint8_t> value = ParseValue(value_word);
    if (!value) {
      Malformed(file_name, line_number,
                "bad value " + Quoted(value_word) + " (a hexadecimal byte, 00 to FF)");
    }
    if (!extra.empty()) Malformed(file_name, line_number, Quoted(extra) + " after the value");

    // A time earlier than the one before lies on the next day.
    if (*time_of_day < previous_time_of_day) day_start += kHundredthsPerDay;
    previous_time_of_day = *time_of_day;
    events.push_back({day_start + *time_of_day, *value});
  }
  if (events.empty()) {
    throw TraceError("trace " + std::string(file_name) +
                     " holds no event; give at least one line \"HH:MM:SS.hh VALUE\"");
  }
  return events;
}

std::vector<TraceEvent> LoadTraceFile(const std::string& path) {
  auto refuse = [&path](std::string_view reason) -> TraceError {
    return TraceError("cannot read the trace " + path + ": " + std::string(reason) +
                      "; check the file named in " + std::string(kPortSettingName));
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw refuse(std::strerror(errno));
  struct stat info {};
  // Opening a directory read-only succeeds, so it is refused here; no call has failed, hence the
  // explicit EISDIR.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw refuse(std::strerror(EISDIR));
  }
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // Saved first because close may change errno. An interrupted read just goes round again.
      int error = errno;
      ::close(fd);
      throw refuse(std::strerror(error));
    }
  }
  ::close(fd);
  return ParseTrace(text, path);
}

TimeOfDay TraceTimeOfDay(std::int64_t time) {
  std::int64_t hundredths = time % kHundredthsPerDay;
  // The remainder of a negative time is negative: -1 becomes 8639999, which is 23:59:59.99.
  if (hundredths < 0) hundredths += kHundredthsPerDay;
  return {static_cast<int>(hundredths / 360000), static_cast<int>(hundredths / 6000 % 60),
          static_cast<int>(hundredths / 100 % 60), static_cast<int>(hundredths % 100)};
}

}  // namespace veltrano
