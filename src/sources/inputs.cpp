// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/inputs.h"

#include "platform/capture/pcap_module.h"
#include "sources/span_port.h"
#include "sources/span_source.h"

#include "formats/day_files.h"
#include "formats/log_record.h"
#include "formats/span_events.h"
#include "sources/session_files.h"
#include "text/quoted_text.h"

namespace veltrano::analysis {
namespace {

// Turns log files, recordings, session files and spans into streams of line changes that the
// analysis pulls through Next. OpenChangeInput reads the first line to tell a log file from a
// recording, then hands over the same reader, which stands just past what was consumed and must
// outlive the input. Those two kinds read a line at a time; session files and spans are read whole
// when opened. Recordings and session files share EventChanges, which drops events that repeat the
// last code and measures each interval from the change before.
constexpr char kCarriageReturn = '\r';
// Integer division, so intervals convert exactly only while kIntervalScale divides a million.
constexpr std::int64_t kMicrosecondsPerIntervalUnit = kMicrosecondsPerSecond / kIntervalScale;

[[noreturn]] void Refuse(const std::string& name, int line, std::string_view reason) {
  throw AnalysisError(ShownInputName(name) + " line " + std::to_string(line) + ": " +
                      std::string(reason));
}

// Takes off one carriage return at most, so that headings and records from files with CR LF ends
// compare like those with LF alone.
std::string_view WithoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == kCarriageReturn) line.remove_suffix(1);
  return line;
}

// Keeps a running time of its own: the first record sets it from its clock time, and each later
// one adds its interval.
class LogFileInput : public ChangeInput {
 public:
  LogFileInput(TextLineReader& reader, InputInfo info, SignallingType title_system, int line)
      : reader_(reader), info_(std::move(info)), title_system_(title_system), line_(line) {}

  const InputInfo& info() const override { return info_; }

  std::optional<Change> Next() override {
    const std::optional<std::string_view> read = reader_.NextLine();
    if (!read) return std::nullopt;
    ++line_;
    const std::string_view line = WithoutCarriageReturn(*read);
    // Records are read by the system of the title, even when the caller's override put another one
    // in info_.system.
    const LogRecordReading reading = ReadLogRecord(line, title_system_);
    if (!reading.record) Bad(reading.fault);
    const LogRecord& record = *reading.record;

    // A negative interval was awaited across midnight.
    std::int64_t interval = record.interval_units * kMicrosecondsPerIntervalUnit;
    // If a wait began at 23:59:58 and ended at 00:00:03, the difference of the clock times is
    // -86,395 s; adding a day of 86,400 s gives the true 5 s.
    if (interval < 0) interval += kMicrosecondsPerDay;
    // Only the first record's clock time is used. Summing intervals afterwards lets the time run
    // on past midnight instead of falling back to zero. The first record's own interval is still
    // handed out with its change, but does not move the time.
    if (!started_) {
      started_ = true;
      time_ = record.seconds * kMicrosecondsPerSecond;
    } else {
      time_ += interval;
    }
    return Change(Observation::OfLine(time_, LineBitsOfCode(record.code)), interval, line_);
  }

 private:
  [[noreturn]] void Bad(const std::string& reason) {
    Refuse(info_.name, line_, reason + std::string(kLogRecordForm));
  }

  TextLineReader& reader_;
  InputInfo info_;
  SignallingType title_system_;
  // The number of the last line read. It starts at the count of heading lines, so the increment in
  // Next gives the first record its true line number.
  int line_;
  bool started_ = false;
  std::int64_t time_ = 0;
};

// The changes of a stream of events: an event that leaves the four signalling inputs as they
// were is none.
class EventChanges {
 public:
  // With code A at 1.0 s, A again at 1.2 s and B at 1.5 s, the second event gives nothing and the
  // third an interval of 0.5 s, because time_ moves only with a change. The first change after the
  // start or a Restart has interval 0.
  std::optional<Change> Of(const Observation& event, int line) {
    any_ = true;
    const LineCode code = LineCodeOf(event.line());
    // code_ starts at 0, which a first event may also show, so started_ has to be tested before
    // the codes are compared.
    if (started_ && code == code_) return std::nullopt;
    // Built before the fields below are updated, since the interval needs the time of the previous
    // change.
    const Change change(event, started_ ? event.time - time_ : 0, line);
    started_ = true;
    code_ = code;
    time_ = event.time;
    return change;
  }
  // Whether an event came at all, a change or not.
  bool any() const { return any_; }
  // Whether a change came since the start or the last Restart.
  bool started() const { return started_; }
  // The watch of the line stopped or started again: the next event is a change whatever it
  // shows.
  void Restart() { started_ = false; }
  // The code of the last change. Restart leaves it in place, so a mark can still carry it.
  LineCode code() const { return code_; }

 private:
  bool any_ = false;
  bool started_ = false;
  LineCode code_ = 0;
  std::int64_t time_ = 0;
};

// A recording or trace: its events through the TraceReader; an event that leaves the four
// signalling inputs as they were is no change.
class RecordingInput : public ChangeInput {
 public:
  // require_event: an input that ends without an event is refused (a whole file; not one that
  // is followed, which may not have begun).
  RecordingInput(TextLineReader& reader, InputInfo info, std::string_view first_line,
                 bool require_event)
      : reader_(reader),
        info_(std::move(info)),
        trace_(info_.name),
        first_line_(first_line),
        require_event_(require_event) {}

  const InputInfo& info() const override { return info_; }
  std::optional<std::string> warning() const override { return warning_; }

  std::optional<Change> Next() override {
    for (;;) {
      std::optional<std::string_view> line;
      // The line OpenChangeInput took to recognise the input goes through the TraceReader like the
      // others, which keeps its line count right.
      if (first_line_) {
        line = *first_line_;
      } else {
        line = reader_.NextLine();
      }
      // No end is remembered here, so a later call asks the reader again and can go on when a
      // followed file has grown.
      if (!line) {
        if (!changes_.any() && require_event_) NoEvent();
        return std::nullopt;
      }
      // A carriage return inside a line: the file's lines end in one alone, which is no line end
      // here, so that what looks like many lines is one.
      const std::size_t return_at = line->find('\r');
      // A return at the very end of a line, or with only blanks after it, is an ordinary CR LF end
      // and does not count. "00:00:01 5\r00:00:02 6" does, as text follows the return. The flag
      // only adds a hint to the message of NoEvent.
      lone_return_ =
          lone_return_ || (return_at != std::string_view::npos &&
                           line->find_first_not_of(" \t\r", return_at) != std::string_view::npos);
      std::optional<Observation> event;
      try {
        event = trace_.Feed(*line);
      } catch (const TraceError& error) {
        // A recording whose last line a failed write or a power cut tore: what comes before it
        // stands.
        if (!changes_.any() || !reader_.LastLineUnended()) throw AnalysisError(error.what());
        warning_ = TornLastLineWarning(error.what());
        return std::nullopt;
      }
      // Dropped only after Feed, because line is a view into this string on the first pass.
      first_line_.reset();
      // Adds an entry only when the offset differs from the last one kept. Offsets 3600, 3600,
      // 7200 give two entries, the second with the time of the first event under 7200. A line
      // without an event adds none, as an entry needs a time.
      if (const std::optional<std::int32_t>& offset = trace_.utc_offset();
          offset && event &&
          (info_.utc_offsets.empty() || info_.utc_offsets.back().offset_s != *offset)) {
        info_.utc_offsets.push_back({event->time, *offset});
      }
      if (!event) continue;
      if (event->kind == Observation::Kind::kMark) {
        // The watch stopped or started: the first event after it is a change whatever it shows.
        Change change(*event, 0, trace_.line_number());
        // The mark is given the code of the last change, or 0 when none came before it. It does
        // not pass through Of, so it does not count as an event for any().
        change.code = changes_.code();
        info_.dated = trace_.dated();
        changes_.Restart();
        return change;
      }
      // Has to come before Of, which sets started. It therefore runs for the first event and again
      // for the first one after each mark; without a trunk in the header, the name taken from the
      // path stays.
      if (!changes_.started()) {
        info_.dated = trace_.dated();
        if (trace_.trunk()) info_.trunk = *trace_.trunk();  // the header's name stands
      }
      if (std::optional<Change> change = changes_.Of(*event, trace_.line_number())) {
        return change;
      }
    }
  }

 private:
  [[noreturn]] void NoEvent() const {
    throw AnalysisError(ShownInputName(info_.name) +
                        ": holds no event; give at least one line \"HH:MM:SS.f VALUE\"" +
                        (lone_return_
                             ? " (its lines end in a carriage return alone, which ends no line: "
                               "convert them to line feeds)"
                             : ""));
  }

  TextLineReader& reader_;
  InputInfo info_;
  // Must stay declared after info_: it is built from info_.name, and the constructor's own
  // parameter has been moved from by then.
  TraceReader trace_;
  // An owned copy, so that it does not depend on the reader's buffer after the constructor
  // returns.
  std::optional<std::string> first_line_;
  std::optional<std::string> warning_;
  bool require_event_;
  bool lone_return_ = false;
  EventChanges changes_;
};

// A session file: its changes, read whole; each change's number in the file stands for its line.
class SessionFileInput : public ChangeInput {
 public:
  SessionFileInput(std::vector<Observation> events, InputInfo info)
      : events_(std::move(events)), info_(std::move(info)) {}

  const InputInfo& info() const override { return info_; }

  std::optional<Change> Next() override {
    while (next_ < events_.size()) {
      const Observation& event = events_[next_++];
      // next_ has already moved on, so the numbers start at 1. Events that are no change are
      // counted too: if the second of three repeats the first, the changes are numbered 1 and 3.
      if (std::optional<Change> change = changes_.Of(event, static_cast<int>(next_))) {
        return change;
      }
    }
    return std::nullopt;
  }

 private:
  std::vector<Observation> events_;
  std::size_t next_ = 0;
  InputInfo info_;
  EventChanges changes_;
};

}  // namespace

std::unique_ptr<ChangeInput> OpenSessionFileInput(LogicLibrary& library, const std::string& name,
                                                  std::optional<SignallingType> system,
                                                  const std::optional<ChannelMapping>& channels) {
  if (!system) {
    throw AnalysisError(ShownInputName(name) +
                        ": a session file names no signalling system: give it with --system 1|2|3");
  }
  InputInfo info;
  info.name = name;
  info.trunk = TrunkOfPath(name);
  info.system = *system;
  try {
    return std::make_unique<SessionFileInput>(LoadSessionFile(library, name, channels).events,
                                              std::move(info));
  } catch (const TraceError& error) {
    throw AnalysisError(error.what());
  }
}

std::unique_ptr<ChangeInput> OpenChangeInput(TextLineReader& reader, const std::string& name,
                                             std::optional<SignallingType> system,
                                             bool require_event) {
  InputInfo info;
  info.name = name;
  info.trunk = TrunkOfPath(name);
  const std::optional<std::string_view> first = reader.NextLine();
  if (first && WithoutCarriageReturn(*first) == kHeading1) {
    info.log_file = true;
    info.time_decimals = kIntervalDecimals;
    std::optional<SignallingType> title_system;
    for (int line = 2; line <= kHeadingLineCount; ++line) {
      const std::optional<std::string_view> read = reader.NextLine();
      const std::string_view heading = read ? WithoutCarriageReturn(*read) : std::string_view();
      // A missing line is turned into an empty heading above, which would pass as the blank fourth
      // line; testing the read itself refuses a file cut off after three lines.
      bool good = read.has_value();
      if (line == 2) good = good && heading == kHeading2;
      if (line == 3) {
        title_system = HeadingSystem(heading);
        good = good && title_system.has_value();
      }
      if (line == 4) good = good && heading.empty();
      if (!good) {
        Refuse(name, line,
               "not a log file of the monitor: heading line " + std::to_string(line) +
                   (line == 3 ? " names no signalling system" : " is not the monitor's"));
      }
    }
    // The loop has refused a third line without a system, so title_system holds a value here. The
    // override changes only what info reports.
    info.system = system.value_or(*title_system);
    return std::make_unique<LogFileInput>(reader, std::move(info), *title_system,
                                          kHeadingLineCount);
  }
  if (!first) throw AnalysisError(ShownInputName(name) + ": the input is empty");
  if (!system) {
    throw AnalysisError(ShownInputName(name) +
                        ": not a log file of the monitor, so a recording: give its signalling "
                        "system with --system 1|2|3");
  }
  info.system = *system;
  // No further line has been read on this path, so the view in first still holds when the
  // constructor copies it.
  return std::make_unique<RecordingInput>(reader, std::move(info), *first, require_event);
}

namespace {

// One channel's changes, read whole from the span.
class SpanChannelInput : public ChangeInput {
 public:
  SpanChannelInput(InputInfo info, std::vector<Change> changes)
      : info_(std::move(info)), changes_(std::move(changes)) {}
  const InputInfo& info() const override { return info_; }
  std::optional<Change> Next() override {
    if (next_ == changes_.size()) return std::nullopt;
    return changes_[next_++];
  }

 private:
  InputInfo info_;
  std::vector<Change> changes_;
  std::size_t next_ = 0;
};

}  // namespace

SpanInputs OpenSpanInputs(const std::string& setting, const std::string& name,
                          std::optional<SignallingType> system) {
  if (!system) throw AnalysisError(name + ": a span carries no title; give --system 1, 2 or 3");
  LinuxOctetFileOpener files;
  CaptureOpener& captures = SystemCaptureOpener();
  std::vector<Observation> events;
  SpanSetting span;
  SpanInputs inputs;
  try {
    span = ParseSpanSetting(setting, "--port");
    const auto* satop = std::get_if<SatopSetting>(&span.source);
    // Refused before the source is opened, since the loop below reads until the source ends.
    if (satop != nullptr && satop->live) {
      throw AnalysisError("--port " + setting + ": a live span cannot be analysed; record it");
    }
    auto source = OpenSpanSource(span, setting, {files, captures});
    // The alarms and every channel are drawn from this one list of events, so the span is read to
    // its end before any input is built.
    while (source->Read(events)) {
    }
    inputs.notice = source->notice();
  } catch (const SettingsError& error) {
    throw AnalysisError(error.what());
  } catch (const CaptureError& error) {
    throw AnalysisError(error.what());
  }
  inputs.span.name = name + " span";
  inputs.span.system = *system;
  inputs.span.dated = true;
  inputs.span.span_alarms = true;
  for (const Observation& event : events) {
    if (event.kind != Observation::Kind::kAlarm) continue;
    inputs.alarms.push_back({FindingKind::kLineAlarm, LocalTraceTime(event.time), std::nullopt,
                             DescribeAlarm(event.alarm())});
  }
  for (int channel = kFirstSpanChannel; channel <= kLastSpanChannel; ++channel) {
    // Channel 0 stands for a setting that names no channel, and then each one gets an input, even
    // if it has no changes.
    if (span.channel != 0 && channel != span.channel) continue;
    InputInfo info;
    info.name = name + " channel " + std::to_string(channel);
    info.trunk = TrunkOfPath(name);
    info.system = *system;
    info.dated = true;
    info.channel = channel;
    std::vector<Change> changes;
    for (const Observation& event : ChannelTraceEvents(events, channel)) {
      // The interval runs from the channel's previous change and is 0 for its first. The line is 0
      // because a span has no text lines to point to.
      changes.emplace_back(event, changes.empty() ? 0 : event.time - changes.back().time, 0);
    }
    inputs.channels.push_back(
        std::make_unique<SpanChannelInput>(std::move(info), std::move(changes)));
  }
  return inputs;
}

}  // namespace veltrano::analysis
