/*
 * Turns a text input into a stream of changes, each with its time, interval and LineCode.
 * OpenChangeInput reads the first line to tell the monitor's log file from a recording and returns
 * the matching reader; the caller then calls Next until it gives nothing. A log file is checked
 * field by field against its fixed columns and code table, while a recording goes through the
 * TraceReader. Both readers keep a running time between calls and borrow the line reader, which
 * must outlive them.
 */
#include "analysis/inputs.h"

#include "monitor/monitor_run.h"
#include "platform/process/quoted_text.h"
#include "records/headings.h"
#include "records/records.h"

namespace veltrano::analysis {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr int kHeadingLineCount = 4;
constexpr int kLastHourOfTheClock = 24;  // the last half second of the day shows 24:00:00
// Five decimals of a second make one unit 10 microseconds: "59.75000" is 5975000 units, or
// 59750000 microseconds.
constexpr std::int64_t kMicrosecondsPerIntervalUnit = kMicrosecondsPerSecond / kIntervalScale;
constexpr std::string_view kRecordForm =
    "; a record is \"HH:MM:SS\", the interval with five decimals, and a code-table line";

std::string Shown(const std::string& name) {
  return name == kStandardInputName ? std::string("standard input") : ShownText(name);
}

// Being noreturn, it lets callers use an optional's value right after the check that refuses an
// empty one.
[[noreturn]] void Refuse(const std::string& name, int line, std::string_view reason) {
  throw AnalysisError(Shown(name) + " line " + std::to_string(line) + ": " + std::string(reason));
}

// Takes off one carriage return at most, so that lines ended by CR LF compare equal to the
// headings and code-table lines.
std::string_view WithoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == kCarriageReturn) line.remove_suffix(1);
  return line;
}

int Digit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// The caller must ensure that at + 1 lies inside the text; the limit itself is still accepted.
std::optional<int> TwoDigits(std::string_view text, std::size_t at, int limit) {
  const int high = Digit(text[at]);
  const int low = Digit(text[at + 1]);
  if (high < 0 || low < 0 || high * 10 + low > limit) return std::nullopt;
  return high * 10 + low;
}

// "HH:MM:SS" as seconds since midnight.
std::optional<std::int64_t> TimeOfDaySeconds(std::string_view field) {
  // Indexes without a length check: the field must have all eight characters, which Next ensures.
  // "12:34:56" gives 45296.
  if (field[2] != ':' || field[5] != ':') return std::nullopt;
  const std::optional<int> hours = TwoDigits(field, 0, kLastHourOfTheClock);
  const std::optional<int> minutes = TwoDigits(field, 3, 59);
  const std::optional<int> seconds = TwoDigits(field, 6, 59);
  if (!hours || !minutes || !seconds) return std::nullopt;
  return (*hours * 60LL + *minutes) * 60 + *seconds;
}

// An interval text ("-0.50000", "59.75000") in units of the fifth decimal; `used` is its length.
std::optional<std::int64_t> IntervalUnits(std::string_view text, std::size_t& used) {
  std::size_t at = 0;
  // The sign is kept apart because the whole part may be zero: in "-0.50000" the digits give 50000
  // units, and only the flag makes them -50000.
  const bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  std::int64_t whole = 0;
  const std::size_t whole_start = at;
  // At most six whole digits are taken, which keeps the value far inside 64 bits; a seventh stands
  // where the point must be and fails the text.
  while (at < text.size() && Digit(text[at]) >= 0 && at - whole_start < 6) {
    whole = whole * 10 + Digit(text[at++]);
  }
  if (at == whole_start || at >= text.size() || text[at] != '.') return std::nullopt;
  ++at;
  std::int64_t fraction = 0;
  // Exactly kIntervalDecimals digits are required. Whatever follows them is left to the caller,
  // who learns from `used` where the number ended.
  for (int place = 0; place < kIntervalDecimals; ++place, ++at) {
    if (at >= text.size() || Digit(text[at]) < 0) return std::nullopt;
    fraction = fraction * 10 + Digit(text[at]);
  }
  used = at;
  const std::int64_t units = whole * static_cast<std::int64_t>(kIntervalScale) + fraction;
  return negative ? -units : units;
}

class LogFileInput : public ChangeInput {
 public:
  LogFileInput(TextLineReader& reader, InputInfo info, SignallingType title_system, int line)
      : reader_(reader), info_(std::move(info)), table_(LoadCodeTable(title_system)), line_(line) {}

  const InputInfo& info() const override { return info_; }

  std::optional<Change> Next() override {
    const std::optional<std::string_view> read = reader_.NextLine();
    if (!read) return std::nullopt;
    ++line_;
    const std::string_view line = WithoutCarriageReturn(*read);
    Change change;
    change.line = line_;
    // This check comes first because the fixed-column reads below index the line without further
    // tests.
    if (line.size() < kTimeOfDayWidth + kIntervalWidth) Bad("a record line is too short");
    const std::optional<std::int64_t> seconds = TimeOfDaySeconds(line.substr(0, kTimeOfDayWidth));
    if (!seconds) Bad("bad time of day " + QuotedText(line.substr(0, kTimeOfDayWidth)));

    // The interval: right-aligned in its field, or "%" and the whole text when it is longer.
    std::size_t at = kTimeOfDayWidth;
    std::size_t field_end = kTimeOfDayWidth + kIntervalWidth;
    const bool overflow = line[at] == kIntervalOverflowMark;
    if (overflow) {
      ++at;
    } else {
      while (at < field_end && line[at] == ' ') ++at;
    }
    std::size_t used = 0;
    // An overflowing interval may run past its field, so it is parsed to wherever it ends and the
    // code-table line starts there. Otherwise the number must end exactly at the field's edge.
    const std::optional<std::int64_t> units =
        IntervalUnits(line.substr(at, overflow ? std::string_view::npos : field_end - at), used);
    if (!units || (!overflow && at + used != field_end)) Bad("bad interval");
    if (overflow) field_end = at + used;

    const std::string_view code_line = line.substr(field_end);
    std::optional<LineCode> code;
    // The whole rest of the line must equal a table line, blanks included, since the LineCode is
    // recovered from its text alone.
    for (LineCode c = 0; c < kCodeCount; ++c) {
      if (table_[static_cast<std::size_t>(c)] == code_line) code = c;
    }
    if (!code) Bad("the code-table line is none of this system's");
    change.code = *code;

    // A negative interval was awaited across midnight.
    std::int64_t interval = *units * kMicrosecondsPerIntervalUnit;
    // For example, -0.50000 becomes 86399500000 microseconds, half a second short of a day.
    if (interval < 0) interval += kMicrosecondsPerDay;
    change.interval = interval;
    // Only the first record's time of day sets the clock. Later times add up the intervals, which
    // are finer than whole seconds and carry the time on past midnight instead of back to zero.
    if (!started_) {
      started_ = true;
      time_ = *seconds * kMicrosecondsPerSecond;
    } else {
      time_ += interval;
    }
    change.time = time_;
    return change;
  }

 private:
  [[noreturn]] void Bad(const std::string& reason) {
    Refuse(info_.name, line_, reason + std::string(kRecordForm));
  }

  TextLineReader& reader_;
  InputInfo info_;
  CodeTable table_;
  int line_;
  bool started_ = false;
  std::int64_t time_ = 0;
};

// A recording or trace: its events through the TraceReader; an event that leaves the four
// signalling inputs as they were is no change.
class RecordingInput : public ChangeInput {
 public:
  // The first line was already taken from the reader to recognise the format, so it is kept as a
  // string and fed before the others. trace_ takes its name from info_, since the parameter has
  // been moved from; info_ must stay declared before trace_.
  RecordingInput(TextLineReader& reader, InputInfo info, std::string_view first_line)
      : reader_(reader), info_(std::move(info)), trace_(info_.name), first_line_(first_line) {}

  const InputInfo& info() const override { return info_; }
  std::optional<std::string> warning() const override { return warning_; }

  std::optional<Change> Next() override {
    for (;;) {
      std::optional<std::string_view> line;
      if (first_line_) {
        line = *first_line_;
      } else {
        line = reader_.NextLine();
      }
      if (!line) return std::nullopt;
      std::optional<TraceEvent> event;
      try {
        event = trace_.Feed(*line);
      } catch (const TraceError& error) {
        // A recording whose last line a failed write or a power cut tore: what comes before it
        // stands.
        if (!started_ || !reader_.LastLineUnended()) throw AnalysisError(error.what());
        warning_ = TornLastLineWarning(error.what());
        return std::nullopt;
      }
      // `line` views first_line_'s own text, so this must wait until Feed has used it.
      first_line_.reset();
      if (!event) continue;
      const LineCode code = LineCodeOfStatus(event->value);
      // time_ is left alone here, so the next interval counts from the last real change: code 5 at
      // 0, 5 again at 300 and 1 at 1000 give an interval of 1000.
      if (started_ && code == code_) continue;
      Change change;
      change.time = event->time;
      change.interval = started_ ? event->time - time_ : 0;
      change.code = code;
      change.line = trace_.line_number();
      // Known only once the first event is read, so info() gains it with the first change and not
      // at opening.
      if (!started_) info_.dated = trace_.dated();
      started_ = true;
      code_ = code;
      time_ = event->time;
      return change;
    }
  }

 private:
  TextLineReader& reader_;
  InputInfo info_;
  TraceReader trace_;
  std::optional<std::string> first_line_;
  std::optional<std::string> warning_;
  bool started_ = false;
  LineCode code_ = 0;
  std::int64_t time_ = 0;
};

}  // namespace

// A given system overrides the title's for the analysis of a log file; a recording cannot do
// without one.
std::unique_ptr<ChangeInput> OpenChangeInput(TextLineReader& reader, const std::string& name,
                                             std::optional<SignallingType> system) {
  InputInfo info;
  info.name = name;
  const std::optional<std::string_view> first = reader.NextLine();
  if (first && WithoutCarriageReturn(*first) == kHeading1) {
    info.log_file = true;
    info.time_decimals = kIntervalDecimals;
    std::optional<SignallingType> title_system;
    for (int line = 2; line <= kHeadingLineCount; ++line) {
      const std::optional<std::string_view> read = reader.NextLine();
      const std::string_view heading = read ? WithoutCarriageReturn(*read) : std::string_view();
      bool good = read.has_value();
      if (line == 2) good = good && heading == kHeading2;
      if (line == 3) {
        for (SignallingType t = kFirstSignallingType; t <= kLastSignallingType; ++t) {
          // Equal length with matching start and end means the heading is exactly kHeading3
          // followed by the title, so a title that merely ends another one does not match.
          if (heading.size() == kHeading3.size() + Title(t).size() &&
              heading.starts_with(kHeading3) && heading.ends_with(Title(t))) {
            title_system = t;
          }
        }
        good = good && title_system.has_value();
      }
      if (line == 4) good = good && heading.empty();
      if (!good) {
        Refuse(name, line,
               "not a log file of the monitor: heading line " + std::to_string(line) +
                   (line == 3 ? " names no signalling system" : " is not the monitor's"));
      }
    }
    info.system = system.value_or(*title_system);
    return std::make_unique<LogFileInput>(reader, std::move(info), *title_system,
                                          kHeadingLineCount);
  }
  if (!first) throw AnalysisError(Shown(name) + ": the input is empty");
  if (!system) {
    throw AnalysisError(Shown(name) +
                        ": not a log file of the monitor, so a recording: give its signalling "
                        "system with --system 1|2|3");
  }
  info.system = *system;
  // No further line has been read on this path, so `first` still views the opening line.
  return std::make_unique<RecordingInput>(reader, std::move(info), *first);
}

}  // namespace veltrano::analysis
