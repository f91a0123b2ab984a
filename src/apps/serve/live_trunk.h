// SPDX-License-Identifier: GPL-3.0-or-later
// One followed trunk: its recording's text as it grows, through the analysis (the analyzer's
// inputs, call analysis and limits), into what the program serves of it, each a sink the
// analysis is handed to: the trunk's own state (the state the line stands in, the call in
// progress, the last finding, the day's counts, its recent calls), the diagram of the call in
// progress or the last one (call_picture.h), its metrics (metrics_sink.h), and its events
// (sinks/event_stream.h: the analyzer's JSON lines objects, each with the trunk's name).
//
// A trunk is one line; the files of a recording made a day at a time are one course of it, so
// the analysis goes on from one file to the next (calls numbered through, a call that crosses
// midnight one call).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "apps/serve/call_picture.h"
#include "apps/serve/event_hub.h"
#include "apps/serve/metrics.h"
#include "apps/serve/metrics_sink.h"
#include "engine/call_analysis.h"
#include "sinks/event_stream.h"
#include "sinks/fan_out.h"
#include "sinks/sink.h"
#include "sources/inputs.h"

namespace veltrano::serve {

inline constexpr std::size_t kRecentCalls = 100;
// A line still unfinished after this many bytes is no line of a recording.
inline constexpr std::size_t kLongestPendingLine = 65'536 + 2;

// The lines of text handed to it; a line still being written waits for its end.
class TextBuffer : public TextLineReader {
 public:
  void Append(std::string_view bytes) { text_.append(bytes); }
  std::optional<std::string_view> NextLine() override;
  std::size_t Complete() const;  // the number of complete lines held
  bool StartsWith(std::string_view text) const;
  std::size_t Pending() const { return text_.size() - begin_; }

 private:
  std::string text_;
  std::size_t begin_ = 0;
  std::string line_;
};

class LiveTrunk : private analysis::Sink {
 public:
  LiveTrunk(std::string name, std::string source, std::optional<SignallingType> system,
            const analysis::Limits& limits, EventHub& events, Metrics& metrics, UnixTime unix_time);
  ~LiveTrunk() override;

  const std::string& name() const { return name_; }
  const std::string& source() const { return source_; }

  // A file of the trunk's recording begins (the first, or the next day's): the text that
  // follows is its.
  void BeginFile(const std::string& path);
  // More of the current file's text: every complete line goes through the analysis, and the
  // last change, having stood until now, is interpreted too. A fault of the input stops the
  // trunk until its next file, with the fault shown.
  void Take(std::string_view bytes);
  // The trunk's source cannot be read, or has no recording yet: shown as the trunk's state.
  void SetProblem(std::string problem);
  // The alarms standing on the span the trunk is a channel of ("ais forward"; empty: none).
  void SetSpanAlarms(std::string alarms) { span_alarms_ = std::move(alarms); }
  const std::string& span_alarms() const { return span_alarms_; }
  const std::string& file() const { return file_; }

  // What /api/trunks shows of it.
  nlohmann::ordered_json State() const;
  // Its recent calls (the analyzer's call objects, and each call's stable id as "id", last) with
  // numbers above `since`, oldest first.
  nlohmann::ordered_json CallsSince(int since) const;
  // The diagram of the call in progress or the last one, as SVG; nothing before any change.
  std::optional<std::string> DiagramSvg() const;

 private:
  // The trunk's own state, the first of its sinks.
  void BeginInput(const analysis::InputInfo&) override {}
  void OnChange(const analysis::InterpretedChange& change) override;
  void OnCall(const analysis::Call& call) override;
  // An event of the trunk, the last of its sinks: kept when it is a call or a finding, and
  // published.
  void Published(std::string_view type, std::string text, const nlohmann::ordered_json* object);
  void OpenInput();

  std::string name_;
  std::string source_;
  std::optional<SignallingType> system_;
  analysis::Limits limits_;
  EventHub& events_;
  Metrics& metrics_;
  std::unique_ptr<TrunkMetrics> series_;

  std::string file_;
  std::unique_ptr<TextBuffer> text_;
  std::unique_ptr<analysis::ChangeInput> input_;
  std::optional<analysis::InputInfo> info_;  // the analysis' view of the trunk's recording
  std::unique_ptr<analysis::CallAnalysis> analysis_;
  CallPictureSink picture_;
  MetricsSink metered_series_;
  analysis::EventStreamSink stream_;
  analysis::FanOut sinks_;  // the trunk's state, its picture, its metrics, its events
  std::string problem_;
  std::string span_alarms_;

  // The state.
  std::optional<LineCode> code_;
  analysis::Phase phase_ = analysis::Phase::kUnknown;
  std::optional<int> call_;
  std::int64_t last_change_ = 0;
  std::optional<std::int64_t> day_;
  int changes_today_ = 0;
  int calls_today_ = 0;
  int changes_ = 0;
  int calls_ = 0;
  std::string ended_call_id_;  // of the call whose event comes next
  nlohmann::ordered_json last_finding_;
  std::deque<std::pair<int, nlohmann::ordered_json>> recent_;
};

}  // namespace veltrano::serve
