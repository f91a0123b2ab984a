// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/analyze/progress.h"

#include <algorithm>
#include <cstdio>

namespace veltrano::analysis {
namespace {

constexpr double kBytesPerMegabyte = 1e6;

std::string Megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / kBytesPerMegabyte);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(StatusDisplay* display, PreciseClock& clock, std::string_view program)
    : display_(display),
      reading_display_(display),
      clock_(clock),
      program_(program),
      start_us_(display != nullptr ? clock.ReadSteadyMicroseconds() : 0) {}

void ProgressLine::Reading(const TextLineReader* reader) {
  if (reader_ != nullptr) done_ += reader_->BytesRead();
  reader_ = reader;
}

void ProgressLine::Look() {
  since_look_ = 0;
  const std::int64_t now = clock_.ReadSteadyMicroseconds();
  if (now - (shown_ ? shown_us_ : start_us_) < kProgressPeriodUs) return;
  shown_us_ = now;
  shown_ = true;
  display_->Show(Text());
}

std::string ProgressLine::Text() const {
  const std::string head = program_ + ": ";
  if (!total_ || *total_ == 0) return head + std::to_string(changes_) + " changes read";
  const std::uint64_t read =
      std::min(*total_, done_ + (reader_ != nullptr ? reader_->BytesRead() : 0));
  return head + std::to_string(read * 100 / *total_) + "% (" + Megabytes(read) + " of " +
         Megabytes(*total_) + ")";
}

void ProgressLine::Say(std::string_view what) {
  if (display_ == nullptr) return;
  shown_ = true;
  shown_us_ = clock_.ReadSteadyMicroseconds();
  display_->Show(program_ + ": " + std::string(what));
}

void ProgressLine::Erase() {
  if (!shown_) return;
  shown_ = false;
  display_->Erase();
}

}  // namespace veltrano::analysis
