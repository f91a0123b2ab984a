// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/live_trunk.h"

#include <algorithm>

#include "core/line_code.h"
#include "engine/limits.h"
#include "formats/log_record.h"
#include "formats/trace.h"
#include "sinks/call_id.h"
#include "sinks/time_text.h"
#include "systems/code_table.h"
#include "systems/signalling_systems.h"
#include "text/quoted_text.h"

namespace veltrano::serve {
namespace {

using json = nlohmann::ordered_json;

// Turns the growing text of one trunk's recording into the state served for it. Take appends bytes
// to a TextBuffer, opens the input once enough of the first lines are there, and feeds the changes
// to the call analysis, whose results come back through sinks_ to OnChange, OnCall and Published,
// beside the diagram and the metrics. State, CallsSince and DiagramSvg read what these have left.
// BeginFile must come before the first Take and again for each later file: it replaces text and
// input, while the analysis and the counts go on.
constexpr char kLineFeed = '\n';
constexpr std::size_t kLogFileHeadingLines = 4;

}  // namespace

// --- TextBuffer --------------------------------------------------------------------------------

std::optional<std::string_view> TextBuffer::NextLine() {
  // With "ab\ncd" held, the first call returns "ab" and moves begin_ to 3; the next finds no line
  // feed, cuts the three used bytes and leaves "cd" to be completed by a later Append. Used text
  // is cut only here, once the complete lines are used up, so that reading many lines does not
  // shift the buffer for each.
  const std::size_t feed = text_.find(kLineFeed, begin_);
  if (feed == std::string::npos) {
    // Keep only what is still to come.
    text_.erase(0, begin_);
    begin_ = 0;
    return std::nullopt;
  }
  // The line is copied out, so the returned view survives an Append, but only until the next call
  // that finds a line.
  line_.assign(text_, begin_, feed - begin_);
  begin_ = feed + 1;
  return std::string_view(line_);
}

bool TextBuffer::StartsWith(std::string_view text) const {
  // Text shorter than the one asked for compares unequal, so a heading still being written gives
  // false.
  return text_.compare(begin_, text.size(), text) == 0;
}

std::size_t TextBuffer::Complete() const {
  return static_cast<std::size_t>(
      std::count(text_.begin() + static_cast<std::ptrdiff_t>(begin_), text_.end(), kLineFeed));
}

// --- LiveTrunk ---------------------------------------------------------------------------------

LiveTrunk::LiveTrunk(std::string name, std::string source, std::optional<SignallingType> system,
                     const analysis::Limits& limits, EventHub& events, Metrics& metrics,
                     UnixTime unix_time)
    : name_(std::move(name)),
      source_(std::move(source)),
      system_(system),
      limits_(limits),
      events_(events),
      metrics_(metrics),
      series_(metrics.Add(NameText(name_))),  // a label is UTF-8
      metered_series_(*series_, std::move(unix_time),
                      [this] { return analysis_ ? analysis_->call_in_progress() : nullptr; }),
      stream_(name_, [this](std::string_view type, std::string text,
                            const json* object) { Published(type, std::move(text), object); }),
      sinks_{static_cast<analysis::Sink*>(this), &picture_, &metered_series_, &stream_} {}

// Metrics holds a plain pointer to the group inside series_, so the group has to leave the
// exposition before the members are destroyed.
LiveTrunk::~LiveTrunk() { metrics_.Remove(*series_); }

void LiveTrunk::BeginFile(const std::string& path) {
  // This runs while input_ is still the old file's, since OnChange and the call ids read its info.
  // After a fault input_ is null, and Take has settled the analysis already.
  if (text_ && input_ && analysis_) {
    // What the file before had is interpreted before the next file's first change.
    analysis_->Settle();
  }
  file_ = path;
  problem_.clear();
  // The input reads from *text_, so it goes before the buffer is replaced.
  input_.reset();
  text_ = std::make_unique<TextBuffer>();
}

// While a problem stands, Take ignores the bytes it is given; BeginFile clears it.
void LiveTrunk::SetProblem(std::string problem) { problem_ = std::move(problem); }

// The input is recognised from its first lines: a log file of the monitor by its four headings,
// anything else as a recording.
void LiveTrunk::OpenInput() {
  // A followed recording may not have its first event yet.
  input_ = analysis::OpenChangeInput(*text_, file_, system_, /*require_event=*/false);
  // The analysis is made for the first file only and keeps that file's system and its call
  // numbering through the files that follow.
  if (!analysis_) {
    analysis_ = std::make_unique<analysis::CallAnalysis>(input_->info().system, limits_, sinks_);
    // A call's id is made as veltrano-analyze makes it, from the recording being read.
    analysis_->set_call_ids([this](std::int64_t seizure) {
      return input_ ? analysis::CallId(input_->info(), seizure) : std::string();
    });
  }
  sinks_.BeginInput(input_->info());
  // A copy, so that State can still format times after a fault or a new file has dropped input_.
  info_ = input_->info();
}

void LiveTrunk::Take(std::string_view bytes) {
  if (!text_ || !problem_.empty()) return;
  text_->Append(bytes);
  try {
    // input_ stays null over several calls while the first lines come in; the text is kept in the
    // buffer meanwhile.
    if (!input_) {
      // A log file's headings are four lines: wait until they are all there.
      if (text_->Complete() == 0) return;
      if (text_->StartsWith(kHeading1) && text_->Complete() < kLogFileHeadingLines) return;
      OpenInput();
      if (!input_) return;
    }
    // Next runs dry when no complete line is left, and goes on from there after the next Append.
    while (const std::optional<analysis::Change> change = input_->Next()) {
      analysis_->Feed(*change);
    }
    analysis_->Settle();
    // By now the complete lines have been read, so what is pending is one unfinished line.
    if (text_->Pending() > kLongestPendingLine) {
      throw analysis::AnalysisError(file_ + ": a line longer than " +
                                    std::to_string(kTraceLineLimit) + " bytes");
    }
  } catch (const analysis::AnalysisError& error) {
    // What came before the fault stands.
    if (analysis_) analysis_->Settle();
    // Setting the problem and dropping the input makes later calls return at the top until
    // BeginFile. The analysis is kept, so the next file carries on from it.
    problem_ = error.what();
    input_.reset();
  }
}

void LiveTrunk::OnChange(const analysis::InterpretedChange& change) {
  const std::int64_t time = change.change.time;
  if (input_) info_->dated = input_->info().dated;  // known from the first change on
  const std::int64_t day = TraceDay(time);
  // The day is that of the change's own time, not of the clock, so the day's counts stay until a
  // change of another day comes. The first change also enters here, as day_ is still empty.
  if (day_ != day) {
    day_ = day;
    changes_today_ = 0;
    calls_today_ = 0;
  }
  ++changes_today_;
  ++changes_;
  // Compared before call_ is updated below. A call is counted on the day it first appears: call 7,
  // begun before midnight, is still call_ after it and adds nothing to the new day.
  if (change.call && change.call != call_) ++calls_today_;
  code_ = change.change.code;
  phase_ = change.phase;
  call_ = change.call;
  last_change_ = time;
}

void LiveTrunk::OnCall(const analysis::Call& call) {
  ++calls_;
  // The trunk stands first in sinks_ and the event stream last, so the id is there when Published
  // gets the call.
  ended_call_id_ = call.id;  // its event follows
}

void LiveTrunk::Published(std::string_view type, std::string text, const json* object) {
  if (type == "call") {
    // The recent calls of the API carry the call's stable id too (the events are the analyzer's
    // objects as they are).
    recent_.emplace_back(object->value("number", 0), *object);
    // Set on the kept copy only; the text published below has no part in it. The key is new, so
    // ordered_json puts it last.
    recent_.back().second["id"] = ended_call_id_;
    // With 100 calls kept, the 101st pushes out the oldest.
    if (recent_.size() > kRecentCalls) recent_.pop_front();
  } else if (type == "anomaly") {
    last_finding_ = *object;
  }
  events_.Publish(std::string(type), std::move(text));
}

json LiveTrunk::State() const {
  json state;
  // Names and paths from outside, valid UTF-8 whatever they are.
  state["trunk"] = NameText(name_);
  state["source"] = NameText(source_);
  state["file"] = file_.empty() ? json(nullptr) : json(NameText(file_));
  state["problem"] = problem_.empty() ? json(nullptr) : json(problem_);
  state["span_alarms"] = span_alarms_.empty() ? json(nullptr) : json(span_alarms_);
  // The system found in the recording goes before the one given at construction, which serves
  // until an input has been opened.
  const std::optional<SignallingType> system = info_ ? std::optional(info_->system) : system_;
  state["system"] = system ? json(SystemOf(*system).number) : json(nullptr);
  state["system_name"] = system ? json(ShortName(*system)) : json(nullptr);
  // code_ is set only by OnChange, after OpenInput has filled info_, so info_ can be read inside
  // this branch.
  if (code_ && system) {
    const SignallingBits bits = BitsOf(*code_);
    state["code"] = *code_;
    state["bits"] = {{"forward_a", bits.forward_a},
                     {"forward_b", bits.forward_b},
                     {"backward_a", bits.backward_a},
                     {"backward_b", bits.backward_b}};
    state["code_line"] = std::string(LoadCodeTable(*system)[static_cast<std::size_t>(*code_)]);
    state["meaning"] = std::string(Meaning(*system, *code_));
    state["last_change"] = analysis::TimeText(last_change_, *info_, 'T');
  } else {
    state["code"] = nullptr;
    state["bits"] = nullptr;
    state["code_line"] = nullptr;
    state["meaning"] = nullptr;
    state["last_change"] = nullptr;
  }
  state["phase"] = std::string(analysis::PhaseName(phase_));
  const analysis::Call* call = analysis_ ? analysis_->call_in_progress() : nullptr;
  if (call && info_) {
    // The duration runs from the call's start to the last change, not to the present moment, so it
    // stands still while the line does.
    state["call"] = {{"number", call->number},
                     {"id", call->id},
                     {"start", analysis::TimeText(call->start, *info_, 'T')},
                     {"digits", call->DialledNumber()},
                     {"metering_pulses", call->metering.size()},
                     {"answered", call->answer.has_value()},
                     {"duration_ms", analysis::Milliseconds(last_change_ - call->start)}};
  } else {
    state["call"] = nullptr;
  }
  state["last_finding"] = last_finding_.is_null() ? json(nullptr) : last_finding_;
  state["changes_today"] = changes_today_;
  state["calls_today"] = calls_today_;
  state["changes"] = changes_;
  state["calls"] = calls_;
  return state;
}

json LiveTrunk::CallsSince(int since) const {
  json calls = json::array();
  // The bound itself is left out: with calls 5, 6 and 7 kept, since 5 gives 6 and 7. A caller can
  // pass the highest number it has seen.
  for (const auto& [number, call] : recent_) {
    if (number > since) calls.push_back(call);
  }
  return calls;
}

std::optional<std::string> LiveTrunk::DiagramSvg() const { return picture_.Svg(); }

}  // namespace veltrano::serve
