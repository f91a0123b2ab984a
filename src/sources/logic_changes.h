// SPDX-License-Identifier: GPL-3.0-or-later
// The four signalling lines on four logic channels: which channel carries which line, the status
// byte a sample gives (the byte a PC parallel port would present with the same four lines, so
// that everything after the port read holds unchanged), the changes of a stream of samples with
// their sample indexes, and sample indexes as times.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ports/line_levels.h"
#include "sources/port_setting.h"
#include "platform/sigrok/logic_session.h"

namespace veltrano {

// The mapping of a session file: the channels fa fb ba bb where it has all four (the files this
// system writes), D0 to D3 otherwise.
ChannelMapping SessionFileMapping(const LogicLayout& layout);

// The levels of the four lines from a status byte (the inverse of ComposeStatusByte).
LineLevels LevelsOfStatusByte(std::uint8_t status);

// The status bytes of the samples of one stream, the mapping resolved against its layout.
class SampleReader {
 public:
  // Throws LogicError naming a channel the layout lacks ("no logic channel \"D9\"; it has ...").
  SampleReader(const ChannelMapping& mapping, const LogicLayout& layout);

  // The status byte of one sample of unitsize bytes.
  std::uint8_t StatusOf(const std::uint8_t* sample, unsigned unitsize) const;

  // Calls changed(index, status) for the stream's first sample and for every sample whose four
  // lines differ from the sample before it; index counts the samples of the whole stream, over
  // every call.
  template <typename Changed>
  void Scan(std::span<const std::uint8_t> data, unsigned unitsize, Changed&& changed) {
    const std::size_t count = data.size() / unitsize;
    const std::uint8_t* samples = data.data();
    std::size_t i = 0;
    if (count == 0) return;
    if (!started_) {
      started_ = true;
      last_raw_ = Raw(samples, unitsize) & mask_;
      changed(next_index_, StatusOf(samples, unitsize));
      i = 1;
    }
    while (i < count) {
      if (unitsize == 1) i = SkipStill(samples, i, count);
      if (i == count) break;
      const std::uint64_t raw = Raw(samples + i * unitsize, unitsize) & mask_;
      if (raw != last_raw_) {
        last_raw_ = raw;
        changed(next_index_ + i, StatusOf(samples + i * unitsize, unitsize));
      }
      ++i;
    }
    next_index_ += count;
  }

  std::uint64_t samples_seen() const { return next_index_; }

 private:
  static std::uint64_t Raw(const std::uint8_t* sample, unsigned unitsize) {
    std::uint64_t raw = 0;
    std::memcpy(&raw, sample, unitsize < sizeof raw ? unitsize : sizeof raw);  // little-endian
    return raw;
  }
  // The first index from i on whose one-byte sample differs from the last, eight at a time.
  std::size_t SkipStill(const std::uint8_t* samples, std::size_t i, std::size_t count) const;

  std::array<unsigned, kSignallingLineCount> bits_{};
  bool invert_ = false;
  std::uint64_t mask_ = 0;
  std::array<std::uint8_t, 16> status_of_levels_{};  // by the four levels as read, fa on bit 0
  bool started_ = false;
  std::uint64_t last_raw_ = 0;
  std::uint64_t next_index_ = 0;
};

// The time of a sample index after the first, at a rate: microseconds, to the nearest.
std::int64_t SampleMicroseconds(std::uint64_t index, std::uint64_t samplerate);
// The sample index nearest to a time after the first sample.
std::uint64_t SampleIndexOf(std::int64_t microseconds, std::uint64_t samplerate);

}  // namespace veltrano
