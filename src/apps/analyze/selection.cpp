// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/analyze/selection.h"

#include <chrono>
#include <tuple>

#include "diagram/picture_collector.h"
#include "formats/trace.h"
#include "text/quoted_text.h"

namespace veltrano::analysis {
namespace {

constexpr std::string_view kTimeForm = ": give HH:MM[:SS[.f]] or YYYY-MM-DDTHH:MM[:SS[.f]]";
constexpr std::chrono::year_month_day kAnyDate{std::chrono::year{2000} / 1 / 1};

bool HasDate(const std::string& text) { return text.find_first_of("T ") != std::string::npos; }

}  // namespace

std::optional<std::string> CheckSelectionTimes(const OutputSelection& selection) {
  for (const auto& [text, name] :
       {std::tuple{&selection.from, "--from"}, std::tuple{&selection.to, "--to"}}) {
    if (!text->empty() && !diagram::ParseDiagramTime(*text, kAnyDate, 0)) {
      return std::string(name) + " " + ShownText(*text) + std::string(kTimeForm);
    }
  }
  return std::nullopt;
}

void SelectingSink::Resolve(std::int64_t first_time) {
  resolved_ = true;
  const std::int64_t midnight = TraceDay(first_time) * kMicrosecondsPerDay;
  const bool dated = first_info_ != nullptr && first_info_->dated;
  const std::chrono::year_month_day date =
      dated ? TraceDate(first_time) : std::chrono::year_month_day{};
  for (const auto& [text, name, time] :
       {std::tuple{&selection_.from, "--from", &from_}, std::tuple{&selection_.to, "--to", &to_}}) {
    if (text->empty()) continue;
    if (HasDate(*text) && !dated) {
      throw AnalysisError(std::string(name) + " " + ShownText(*text) +
                          ": the input has no date (a log file, or a trace without a date "
                          "line), so no time of it has one; give HH:MM[:SS[.f]]");
    }
    const auto micros = diagram::ParseDiagramTime(*text, date, 0);
    if (!micros) {
      throw AnalysisError(std::string(name) + " " + ShownText(*text) + std::string(kTimeForm));
    }
    *time = midnight + *micros;
  }
  if (from_ && to_ && *to_ <= *from_ && !HasDate(selection_.to)) {
    *to_ += kMicrosecondsPerDay;  // a time of day before --from lies on the next day
  }
}

void SelectingSink::OnChange(const InterpretedChange& change) {
  if (!resolved_) Resolve(change.change.time);
  if (selection_.findings_only) return;
  if (selection_.call && change.call != selection_.call) return;
  if (!InWindow(change.change.time)) return;
  next_.OnChange(change);
}

void SelectingSink::OnFinding(const Finding& finding) {
  if (selection_.call && finding.call != selection_.call) return;
  if (!InWindow(finding.time)) return;
  next_.OnFinding(finding);
}

void SelectingSink::OnLineEvent(const LineEvent& event) {
  if (selection_.findings_only || selection_.call || !InWindow(event.time)) return;
  next_.OnLineEvent(event);
}

void SelectingSink::OnCall(const Call& call) {
  if (selection_.findings_only) return;
  if (selection_.call && call.number != *selection_.call) return;
  if ((from_ && call.end < *from_) || (to_ && call.start > *to_)) return;
  next_.OnCall(call);
}

}  // namespace veltrano::analysis
