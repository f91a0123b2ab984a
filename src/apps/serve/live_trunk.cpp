// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/live_trunk.h"

#include <algorithm>
#include <cstring>

#include "engine/limits.h"
#include "sinks/time_text.h"
#include "diagram/drawing.h"
#include "diagram/layout.h"
#include "formats/log_record.h"
#include "formats/trace.h"
#include "systems/code_table.h"
#include "core/line_code.h"
#include "systems/signalling_systems.h"

namespace veltrano::serve {
namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kTypeField = R"({"type":")";
constexpr char kLineFeed = '\n';
constexpr std::size_t kLogFileHeadingLines = 4;

}  // namespace

// --- TextBuffer --------------------------------------------------------------------------------

std::optional<std::string_view> TextBuffer::NextLine() {
  const std::size_t feed = text_.find(kLineFeed, begin_);
  if (feed == std::string::npos) {
    // Keep only what is still to come.
    text_.erase(0, begin_);
    begin_ = 0;
    return std::nullopt;
  }
  line_.assign(text_, begin_, feed - begin_);
  begin_ = feed + 1;
  return std::string_view(line_);
}

bool TextBuffer::StartsWith(std::string_view text) const {
  return text_.compare(begin_, text.size(), text) == 0;
}

std::size_t TextBuffer::Complete() const {
  return static_cast<std::size_t>(
      std::count(text_.begin() + static_cast<std::ptrdiff_t>(begin_), text_.end(), kLineFeed));
}

// --- The trunk's JSON lines, one event each ----------------------------------------------------

// Takes the analyzer's JSON lines as its writer hands them on, and makes each object an event of
// the trunk: its "trunk" after its "type".
class LiveTrunk::EventStream : public OutputStream {
 public:
  explicit EventStream(LiveTrunk& trunk) : trunk_(trunk) {}
  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const std::size_t end = bytes.find(kLineFeed);
      if (end == std::string_view::npos) break;
      const std::string_view line = bytes.substr(0, end);
      bytes.remove_prefix(end + 1);
      if (!line.starts_with(kTypeField)) continue;
      const std::size_t type_end = line.find('"', kTypeField.size());
      if (type_end == std::string_view::npos) continue;
      const std::string_view type = line.substr(kTypeField.size(), type_end - kTypeField.size());
      std::string event(line.substr(0, type_end + 1));
      event += R"(,"trunk":)";
      event += json(trunk_.name_).dump();
      event.append(line.substr(type_end + 1));
      trunk_.Published(type, event);
    }
  }
  void Commit() override {}
  bool colour() const override { return false; }

 private:
  LiveTrunk& trunk_;
};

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
      series_(metrics.Add(name_)),
      unix_time_(std::move(unix_time)),
      stream_(std::make_unique<EventStream>(*this)),
      jsonl_(analysis::MakeJsonlWriter(*stream_)) {}

LiveTrunk::~LiveTrunk() { metrics_.Remove(*series_); }

void LiveTrunk::BeginFile(const std::string& path) {
  if (text_ && input_ && analysis_) {
    // What the file before had is interpreted before the next file's first change.
    analysis_->Settle();
    jsonl_->Flush();
  }
  file_ = path;
  problem_.clear();
  input_.reset();
  text_ = std::make_unique<TextBuffer>();
}

void LiveTrunk::SetProblem(std::string problem) { problem_ = std::move(problem); }

// The input is recognised from its first lines: a log file of the monitor by its four headings,
// anything else as a recording.
void LiveTrunk::OpenInput() {
  // A followed recording may not have its first event yet.
  input_ = analysis::OpenChangeInput(*text_, file_, system_, /*require_event=*/false);
  if (!analysis_) {
    analysis_ = std::make_unique<analysis::CallAnalysis>(input_->info().system, limits_,
                                                         static_cast<AnalysisSink&>(*this));
  }
  jsonl_->BeginInput(input_->info());
  if (picture_) picture_->BeginInput(input_->info());
  info_ = input_->info();
}

void LiveTrunk::Take(std::string_view bytes) {
  if (!text_ || !problem_.empty()) return;
  text_->Append(bytes);
  try {
    if (!input_) {
      // A log file's headings are four lines: wait until they are all there.
      if (text_->Complete() == 0) return;
      if (text_->StartsWith(kHeading1) && text_->Complete() < kLogFileHeadingLines) return;
      OpenInput();
      if (!input_) return;
    }
    while (const std::optional<analysis::Change> change = input_->Next()) {
      analysis_->Feed(*change);
    }
    analysis_->Settle();
    if (text_->Pending() > kLongestPendingLine) {
      throw analysis::AnalysisError(file_ + ": a line longer than " +
                                    std::to_string(kTraceLineLimit) + " bytes");
    }
  } catch (const analysis::AnalysisError& error) {
    // What came before the fault stands.
    if (analysis_) analysis_->Settle();
    problem_ = error.what();
    input_.reset();
  }
  jsonl_->Flush();
}

void LiveTrunk::StartPicture() {
  // The whole of what it gathers (the call and the line after it), as many changes as a picture
  // of the automatic size holds.
  picture_ = std::make_unique<analysis::DiagramSink>(
      [](const std::chrono::year_month_day&, diagram::Micros, std::string&) {
        return std::optional<diagram::DiagramSelection>(diagram::DiagramSelection{});
      },
      diagram::MostChanges(0));
  picture_->BeginInput(input_->info());
  picture_changes_ = 0;
}

void LiveTrunk::OnChange(const analysis::InterpretedChange& change) {
  const std::int64_t time = change.change.time;
  if (input_) info_->dated = input_->info().dated;  // known from the first change on
  const std::int64_t day = TraceDay(time);
  if (day_ != day) {
    day_ = day;
    changes_today_ = 0;
    calls_today_ = 0;
  }
  ++changes_today_;
  ++changes_;
  if (change.call && change.call != call_) {
    ++calls_today_;
    metered_ = 0;
  }
  code_ = change.change.code;
  phase_ = change.phase;
  call_ = change.call;
  last_change_ = time;

  // The picture: a new one for each call, and now and then between calls.
  if (!picture_ || (change.call && change.call != picture_call_) ||
      (!change.call && ++picture_changes_ > kDiagramChangesWithoutCall)) {
    StartPicture();
  }
  picture_call_ = change.call ? change.call : picture_call_;
  picture_->OnChange(change);

  const bool dated = input_ && input_->info().dated;
  series_->Change(change.change.code, change.phase, unix_time_(time, dated).value_or(0));
  if (const analysis::Call* call = analysis_->call_in_progress()) {
    if (call->metering.size() > metered_) {
      series_->Metering(static_cast<int>(call->metering.size() - metered_));
      metered_ = call->metering.size();
    }
  }
  jsonl_->OnChange(change);
}

void LiveTrunk::OnFinding(const analysis::Finding& finding) {
  series_->Finding(finding.kind);
  if (picture_) picture_->OnFinding(finding);
  jsonl_->OnFinding(finding);
}

void LiveTrunk::OnLineEvent(const analysis::LineEvent& event) { jsonl_->OnLineEvent(event); }

void LiveTrunk::OnCall(const analysis::Call& call) {
  ++calls_;
  if (call.metering.size() > metered_) {
    series_->Metering(static_cast<int>(call.metering.size() - metered_));
  }
  metered_ = 0;
  series_->CallEnded(call);
  if (picture_) picture_->OnCall(call);
  jsonl_->OnCall(call);
}

void LiveTrunk::Published(std::string_view type, std::string_view line) {
  if (type == "call") {
    json call = json::parse(line);
    const int number = call.value("number", 0);
    recent_.emplace_back(number, std::move(call));
    if (recent_.size() > kRecentCalls) recent_.pop_front();
  } else if (type == "anomaly") {
    last_finding_ = json::parse(line);
  }
  events_.Publish(std::string(type), std::string(line));
}

json LiveTrunk::State() const {
  json state;
  state["trunk"] = name_;
  state["source"] = source_;
  state["file"] = file_.empty() ? json(nullptr) : json(file_);
  state["problem"] = problem_.empty() ? json(nullptr) : json(problem_);
  state["span_alarms"] = span_alarms_.empty() ? json(nullptr) : json(span_alarms_);
  const std::optional<SignallingType> system = info_ ? std::optional(info_->system) : system_;
  state["system"] = system ? json(SystemOf(*system).number) : json(nullptr);
  state["system_name"] = system ? json(ShortName(*system)) : json(nullptr);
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
    state["call"] = {{"number", call->number},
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
  for (const auto& [number, call] : recent_) {
    if (number > since) calls.push_back(call);
  }
  return calls;
}

std::optional<std::string> LiveTrunk::DiagramSvg() const {
  if (!picture_) return std::nullopt;
  const std::optional<diagram::Picture> picture = picture_->Build();
  if (!picture) return std::nullopt;
  return diagram::DrawPicture(*picture, diagram::ImageFormat::kSvg);
}

}  // namespace veltrano::serve
