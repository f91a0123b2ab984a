// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/session_file_output.h"

#include <array>

#include "engine/limits.h"
#include "sources/port_setting.h"
#include "sources/session_files.h"
#include "text/quoted_text.h"

namespace veltrano::analysis {
namespace {

// The steps of the default rate within each power of ten.
constexpr std::array<std::uint64_t, 3> kRateSteps = {1, 2, 5};

// Samples a file of `length` microseconds takes at a rate: from the first change to the last,
// both included.
std::uint64_t SamplesFor(std::uint64_t samplerate, std::int64_t length) {
  // Indexes count from 0, so the number of samples is the last index plus one; even a length of 0
  // takes a sample.
  return SampleIndexOf(length, samplerate) + 1;
}

}  // namespace

std::uint64_t DefaultSessionFileRate(std::int64_t length) {
  // Stands as the answer when no candidate fits the budget.
  std::uint64_t best = 1;
  for (std::uint64_t decade = 1; decade <= kFinestDefaultSampleRate; decade *= 10) {
    for (std::uint64_t step : kRateSteps) {
      const std::uint64_t rate = decade * step;
      // Candidates rise, so the last one that fits is the finest. For 100 seconds, 1,000,000 would
      // take about 100 million samples, over the budget of 67,108,864, while 500,000 takes about
      // 50 million and is kept. The first test drops the 2 and 5 million of the last decade.
      if (rate <= kFinestDefaultSampleRate && SamplesFor(rate, length) <= kSessionFileSampleBudget)
        best = rate;
    }
  }
  return best;
}

std::optional<std::string> SessionFileRateProblem(const LogicLibrary& library,
                                                  std::uint64_t samplerate, std::int64_t length) {
  // A count equal to the limit passes. The smaller budget binds the default rate alone, so a rate
  // given by the user may go beyond it.
  if (SamplesFor(samplerate, length) > kSessionFileSampleLimit) {
    return "--samplerate " + library.SampleRateText(samplerate) + ": the input's length takes " +
           std::to_string(SamplesFor(samplerate, length)) + " samples, more than the " +
           std::to_string(kSessionFileSampleLimit) + " a file may hold; give a lower rate";
  }
  return std::nullopt;
}

void SessionFileOutputWriter::OnChange(const InterpretedChange& interpreted) {
  changes_.push_back({interpreted.change.time, interpreted.change.code});
}

void SessionFileOutputWriter::OnSummary(const Summary&) {
  // Without a change there is no first or last time to measure between, so no file is created.
  if (changes_.empty()) return;
  const std::int64_t length = changes_.back().time - changes_.front().time + kSessionFileTailUs;
  if (!samplerate_) samplerate_ = DefaultSessionFileRate(length);
  try {
    // Checked before CreateSessionFile, so a refused rate leaves no file begun. The default rate
    // is checked too, since its fallback of 1 may not fit either.
    if (const auto problem = SessionFileRateProblem(library_, *samplerate_, length)) {
      throw AnalysisError(*problem);
    }
    LogicLayout layout;
    for (std::string_view name : kLineChannelNames) layout.names.emplace_back(name);
    layout.samplerate = *samplerate_;
    const std::unique_ptr<SessionFileWriter> file = library_.CreateSessionFile(path_, layout);
    SessionFileSamples samples(*file, *samplerate_);
    for (const Held& change : changes_) {
      samples.Change(change.time, static_cast<std::uint8_t>(change.code * kCodeCount));
    }
    samples.Finish(changes_.back().time);
    // Kept in a member because samples ends with this block and CompletionWarning is asked later.
    merged_ = samples.merged();
  } catch (const LogicError& error) {
    throw AnalysisError(ShownText(path_) + ": " + error.what());
  }
}

std::optional<std::string> SessionFileOutputWriter::CompletionWarning() const {
  if (merged_ == 0) return std::nullopt;
  // merged_ is above zero only once OnSummary has settled samplerate_, so the 0 of value_or is not
  // shown here.
  return "warning: " + std::to_string(merged_) + (merged_ == 1 ? " change" : " changes") +
         " closer than a sample at " + library_.SampleRateText(samplerate_.value_or(0)) +
         " to the next one left out of the session file; give a higher --samplerate to keep "
         "them";
}

}  // namespace veltrano::analysis
