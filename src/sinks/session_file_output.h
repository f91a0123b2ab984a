// SPDX-License-Identifier: GPL-3.0-or-later
// --format sr: the changes of one input as a sigrok session file (PulseView, sigrok-cli), the
// four lines as channels fa, fb, ba, bb at a sample rate, written through libsigrok's own output
// module once the input has been read (the rate can depend on its length). Sample 0 is the first
// change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sigrok/logic_session.h"
#include "sinks/output_writer.h"

namespace veltrano::analysis {

// The default rate is the finest of 1, 2 and 5 times a power of ten, up to 1 MHz (the times are
// microseconds), that keeps the input's length within this many samples: 64 Mi samples, 64 MiB
// of samples before compression.
inline constexpr std::uint64_t kSessionFileSampleBudget = std::uint64_t{1} << 26;
inline constexpr std::uint64_t kFinestDefaultSampleRate = 1'000'000;
// No rate may make the file longer than this many samples (4 Gi, 4 GiB before compression).
inline constexpr std::uint64_t kSessionFileSampleLimit = std::uint64_t{1} << 32;

// The default rate for a file of `length` microseconds (from the first change to the end of the
// last state's tail).
std::uint64_t DefaultSessionFileRate(std::int64_t length);

// What makes a rate unusable for an input of `length`, or nothing (the rate written as the
// library writes it).
std::optional<std::string> SessionFileRateProblem(const LogicLibrary& library,
                                                  std::uint64_t samplerate, std::int64_t length);

class SessionFileOutputWriter : public OutputWriter {
 public:
  // samplerate: none for the default. The file at path appears when the summary comes.
  SessionFileOutputWriter(OutputStream& out, LogicLibrary& library, std::string path,
                          std::optional<std::uint64_t> samplerate)
      : OutputWriter(out), library_(library), path_(std::move(path)), samplerate_(samplerate) {}

  void OnChange(const InterpretedChange& interpreted) override;
  // Writes the file. Throws AnalysisError for a rate it cannot take or a file it cannot write.
  void OnSummary(const Summary&) override;

  // The count of the changes left out because the next one came within the same sample.
  std::optional<std::string> CompletionWarning() const override;

 private:
  struct Held {
    std::int64_t time;
    LineCode code;
  };
  LogicLibrary& library_;
  std::string path_;
  std::optional<std::uint64_t> samplerate_;
  std::vector<Held> changes_;
  std::int64_t merged_ = 0;
};

}  // namespace veltrano::analysis
